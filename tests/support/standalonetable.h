#pragma once
// A table window on its own, with the data core, drive link and CAN stream a shell would hand
// it. They are taken down as the shell takes them: the CAN stream and the link first, then the
// window, the table last.

#include "canstream.h"
#include "drivelink.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "parametertable.h"

#include <memory>

class StandaloneTableWindow
{
public:
    StandaloneTableWindow() = default;
    explicit StandaloneTableWindow(const QString &tableFile) { make(tableFile); }
    ~StandaloneTableWindow() { reset(); }
    StandaloneTableWindow(const StandaloneTableWindow &) = delete;
    StandaloneTableWindow &operator=(const StandaloneTableWindow &) = delete;

    MainWindow *make(const QString &tableFile)
    {
        reset();
        m_data = std::make_unique<ParameterTable>(Edition::current().tableRegisters);
        m_link = std::make_unique<DriveLink>(*m_data, Edition::current(), g_485Address, nullptr);
        m_can = std::make_unique<CanStream>();
        m_window = std::make_unique<MainWindow>(nullptr, nullptr, tableFile, *m_data, m_link.get(), m_can.get());
        return m_window.get();
    }
    void reset()
    {
        m_can.reset();
        m_link.reset();
        m_window.reset();
        m_data.reset();
    }

    MainWindow *get() const { return m_window.get(); }
    MainWindow *operator->() const { return m_window.get(); }
    MainWindow &operator*() const { return *m_window; }
    explicit operator bool() const { return bool(m_window); }

private:
    std::unique_ptr<ParameterTable> m_data;
    std::unique_ptr<DriveLink> m_link;
    std::unique_ptr<CanStream> m_can;
    std::unique_ptr<MainWindow> m_window;
};
