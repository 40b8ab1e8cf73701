#include "day_print.h"

#include "db_print_source.h"
#include "print_modes.h"

#include "core/common/paths.h"
#include "core/data/database.h"
#include "core/data/engine_config.h"
#include "core/data/mail_classes.h"
#include "core/data/sender_parameters.h"
#include "core/print/engine/print_output.h"
#include "core/print/engine/tdp.h"

namespace veldrin::print {

DayPrintResult printDayPostings(const Database &db, Prompt &prompt, PrintOutput &output, const DayPrintRequest &req,
                                const IniFile *mainConfig)
{
    DayPrintResult result;
    if (!modeOffered(req.mailClass, req.mode)) {
        result.error = mailGroupOf(req.mailClass) == InternationalGroup
                           ? QStringLiteral("class %1 prints in mode 1 only").arg(req.mailClass)
                           : QStringLiteral("mode %1 is not offered for class %2").arg(req.mode).arg(req.mailClass);
        result.badRequest = true;
        return result;
    }
    if (req.startCell && (!asksStartCell(req.mode) || *req.startCell < 1 || *req.startCell > modeCells(req.mode))) {
        result.error = asksStartCell(req.mode)
                           ? QStringLiteral("--start-cell must be 1 to %1 in mode %2").arg(modeCells(req.mode)).arg(req.mode)
                           : QStringLiteral("mode %1 has no start cell").arg(req.mode);
        result.badRequest = true;
        return result;
    }
    const QString sender = req.sender.isEmpty() ? readSenderParameters(db).senderId : req.sender;
    DatabasePrintSource source(db, prompt, req.date, req.mailClass, sender, mainConfig);
    source.setCrossStraitNewForm(req.crossStraitNewForm);
    if (!source.senderFound()) {
        result.error = QStringLiteral("找不到寄件人：%1").arg(sender);
        return result;
    }
    if (req.rec && !source.selectRec(*req.rec)) {
        result.error = QStringLiteral("Rec %1 不是 %2、郵件種類 %3、寄件人 %4 的交寄資料")
                           .arg(*req.rec)
                           .arg(req.date.toString(Qt::ISODate))
                           .arg(req.mailClass)
                           .arg(sender);
        return result;
    }

    if (req.mode == 0 && !anyBlankPaperPart(source.sender())) {
        result.error = noBlankPaperPartMessage(source.sender())
                       + QStringLiteral("\n(veldrin-cli sender set %1 --field A1=1 --field A2=1 …)").arg(sender);
        return result;
    }

    Tdp tdp(prompt);
    // The layouts through a connection of their own that only reads.
    tdp.OpenLayouts(anotherConnection(db, productFolder(false), true));
    tdp.setOutput(&output);
    tdp.NewPostalEMSType = source.settings().newPostalEMSType; // the 國際快捷 paper
    PrintDispatch dispatch(tdp, prompt, source);
    dispatch.chooseMode = [&req](int) { return std::optional<int>(req.mode); };
    dispatch.startCell = req.startCell;
    result.outcome = req.rec ? dispatch.printCurrent(false) : dispatch.printAll(false);
    result.reportClass = tdp.job().reportClass();
    return result;
}

} // namespace veldrin::print
