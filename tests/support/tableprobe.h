#pragma once
// Named set-ups of the parameter table and its window that a loaded workbook or the window's
// controls cannot give a test directly.

#include "mainwindow.h"
#include "parametertable.h"

class TableProbe
{
public:
    // The window has an edit pending on the clicked cell, as an editor that was opened and
    // given a text leaves it.
    static void markValueEdited(MainWindow &window) { window.m_valueEdited = true; }
    // Tree edits reach the category lines, as no control of the window arranges yet.
    static void armTreeEdits(MainWindow &window, bool armed) { window.m_treeEditArmed = armed; }
    // The window's drive model, as a table of that model loaded at start-up gives it.
    static void setDriveModel(MainWindow &window, const QString &model) { window.m_para_type = model; }
    // The read-only view no longer has the register, as a table that lacks it.
    static void forgetReadOnlyRow(MainWindow &window, const QString &address)
    {
        window.m_readOnlyRowMap.remove(address);
    }

    // The table no longer finds the register by its address, as a table that lacks it; its
    // row stays in its category's model.
    static void forgetRegister(ParameterTable &table, const QString &address)
    {
        table.m_addressModelMap.remove(address);
        table.m_addressRowMap.remove(address);
    }
};
