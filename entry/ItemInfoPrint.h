// "Item Information": the record print of a list window's current row.
#pragma once

#include "ReportDocument.h"

#include <QString>

// One page (more when the values run over) with the title column, TYPE, MODEL,
// MODELNR, BARCODE, SERIAL and ITEM_NOTES of the row whose keyColumn is key;
// an empty document when there is no such row.
TReportDocument ItemInfoDocument(const QString &table, const QString &keyColumn, const QString &key);
