/*
 * Builds the dialog as a titled, initially hidden child of the monitor window.
 */
#include "operationmodedialog.h"

#include "mainwindow1.h"

operationModeDialog::operationModeDialog(MainWindow1 *owner)
    : QDialog(owner), m_owner(owner)
{
    setWindowTitle(QStringLiteral("工作模式配置"));
    hide();
}
