// The JUICE export: header writer, then Cornell writer, one commit.
#include "export/juice.h"

#include "export/cornell.h"
#include "export/driver/walk.h"
#include "export/header.h"
#include "xbase/runtime.h"

namespace exporting
{

// Runs two writers on one ExportRun so that their files succeed or fail together. The hold is set
// before the optional header export; the Cornell export follows only if that succeeded, and the
// pending outputs are then committed or abandoned once.
bool EXP_JUICE(ExportRun &run, const JuiceInfo &info, std::vector<core::DictRow> &aFields,
               const std::vector<int> &aChosen)
{
    const std::string name = xbase::RTrim(info.name);
    run.holdCommit = true;
    bool ok = true;
    if (info.includeHeader) {
        HeaderInfo header;
        header.e1Folder = info.folder;
        header.e2File = name + ".exp";
        header.e3StructFile = name + ".str";
        header.e4SkipEmpty = true;
        header.e5Form = 1;
        ok = EXP_HEADER(run, header, aFields, aChosen, true, true);
    }
    if (ok) {
        CornellInfo cornell;
        cornell.e1Folder = info.folder;
        cornell.e2File = name + ".cc!";
        cornell.e5LabelField = "releve_nr";
        cornell.e6Title = "Juice analysis";
        cornell.e7Layers = info.layers;
        ok = EXP_CORNELL(run, cornell);
    }
    // Lifted on both outcomes, so that the hold does not outlast this export on the run.
    run.holdCommit = false;
    if (!ok) {
        run.outputs.abandon();
        return false;
    }
    return run.outputs.commit();
}

} // namespace exporting
