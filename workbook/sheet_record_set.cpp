/*
 * Builds an empty worksheet record set; WINDOW2 keeps its selected bit only on request.
 */
#include "workbook/sheet_record_set.h"

namespace tabulon {

SheetRecordSet SheetRecordSet::Default(bool selected) {
    SheetRecordSet set;
    set.bof.streamType = bof_substream::kWorksheet;
    if (!selected) set.window2.optionFlags &= static_cast<uint16_t>(~Window2Record::kSelected);
    return set;
}

}  // namespace tabulon
