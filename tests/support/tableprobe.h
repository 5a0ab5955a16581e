#pragma once
// Named set-ups of the parameter table that a loaded workbook cannot give a test directly.

#include "parametertable.h"

class TableProbe
{
public:
    // The table no longer finds the register by its address, as a table that lacks it; its
    // row stays in its category's model.
    static void forgetRegister(ParameterTable &table, const QString &address)
    {
        table.m_addressModelMap.remove(address);
        table.m_addressRowMap.remove(address);
    }
};
