#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

// Watches the console's own signals (those its classes declare, not Qt's) on a set of objects
// and their children, and lists those emitted while nothing receives them. A signal that
// nothing is connected to when the watch starts gets a spy; emissions it counts were lost.
class UnreceivedSignals
{
public:
    explicit UnreceivedSignals(const QList<const QObject *> &roots)
    {
        for (const QObject *root : roots) {
            if (!root)
                continue;
            watch(root);
            for (const QObject *child : root->findChildren<QObject *>())
                watch(child);
        }
    }

    // "Class::signal(args)" of every watched signal emitted so far.
    QStringList emitted() const
    {
        QStringList names;
        for (std::size_t i = 0; i < m_spies.size(); ++i)
            if (!m_spies[i]->isEmpty())
                names << m_names.at(int(i));
        return names;
    }

private:
    // QObject answers "is anything connected" only to itself and its subclasses; a member
    // pointer named through a subclass asks any object.
    struct ConnectionQuery : QObject
    {
        static bool connected(const QObject *object, const QMetaMethod &signal)
        {
            using Query = bool (QObject::*)(const QMetaMethod &) const;
            const Query query = &ConnectionQuery::isSignalConnected;
            return (object->*query)(signal);
        }
    };

    static bool isQtClass(const QMetaObject *meta)
    {
        const char *name = meta->className();
        return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z';
    }

    void watch(const QObject *object)
    {
        for (const QMetaObject *meta = object->metaObject(); meta && !isQtClass(meta);
             meta = meta->superClass()) {
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                const QMetaMethod method = meta->method(i);
                if (method.methodType() != QMetaMethod::Signal || ConnectionQuery::connected(object, method))
                    continue;
                const QByteArray signal = "2" + method.methodSignature();
                m_spies.push_back(std::make_unique<QSignalSpy>(object, signal.constData()));
                m_names << QString::fromLatin1(meta->className()) + QStringLiteral("::")
                               + QString::fromLatin1(method.methodSignature());
            }
        }
    }

    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
    QStringList m_names;
};
