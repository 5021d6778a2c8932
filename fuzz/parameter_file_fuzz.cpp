// The parameter file reader: any bytes as a .tqk file loaded into the factory table
// (a 3.x file is converted), then the promises the table keeps whatever the file held.
#include "fuzz_support.h"
#include "workflow/parameter_file.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// Names are the program's own and values stay 0..100.
void CheckTable(const tq::ParameterTable& table) {
    const tq::ParameterTable& factory = tq::FactoryParameterTable();
    for (int c = 0; c < tq::kParamCategoryCount; ++c)
        for (int i = 0; i < tq::kParamIndexCount; ++i) {
            const tq::Parameters& rec = table.Params[size_t(c)][size_t(i)];
            const tq::Parameters& base = factory.Params[size_t(c)][size_t(i)];
            // Slots count from 1 up to and including kParamSlotCount, while categories and indexes
            // count from 0.
            for (int k = 1; k <= tq::kParamSlotCount; ++k) {
                if (rec.Name(k) != base.Name(k)) tq::fuzz::Fail("a slider name was taken from the file");
                if (rec.Value(k) < 0 || rec.Value(k) > 100) tq::fuzz::Fail("a value outside 0..100");
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input reuses this one path; WriteInput truncates it, so a shorter input keeps no tail
    // of a longer one before it.
    const QString path = QDir(tq::fuzz::ScratchFolder()).filePath(QStringLiteral("input.tqk"));
    tq::fuzz::WriteInput(path, data, size);

    // A new copy for each input, so values loaded by an earlier one cannot leak in and a refused
    // load can be compared with the factory state.
    tq::ParameterTable table = tq::FactoryParameterTable();
    const tq::ParameterLoadResult result = tq::LoadParameterFile(path, table);
    switch (result.kind) {
        // Fail does not return, so this case cannot run on into the next.
        case tq::ParameterLoadResult::Missing: tq::fuzz::Fail("a written file was missing");
        case tq::ParameterLoadResult::Refused:
            if (!(table == tq::FactoryParameterTable())) tq::fuzz::Fail("a refused file changed the table");
            if (result.message.isEmpty()) tq::fuzz::Fail("refused without a message");
            return 0;
        case tq::ParameterLoadResult::Applied:
            if (result.selectEffect != -1) tq::fuzz::Fail("a parameter file selected an effect");
            break;
        case tq::ParameterLoadResult::Converted:
            if (result.message.isEmpty()) tq::fuzz::Fail("a conversion without its report");
            // Here -1 stands for no effect to select; any other number must be one that Find knows
            // in the loaded table.
            if (result.selectEffect != -1 && !table.Find(result.selectEffect)) tq::fuzz::Fail("selects an effect out of the table");
            break;
    }
    // Only applied and converted files get here; a refused one has returned with the table proven
    // equal to the factory one.
    CheckTable(table);

    // What the table holds is what a saved file brings back, slot by slot.
    tq::ParameterTable reread = tq::FactoryParameterTable();
    // The round trip stays in memory and starts from factory values, so a slot lost on the way
    // shows only where the table differs from them: with factory 40 and table 70 a lost slot
    // rereads as 40 and fails, with 40 in both it passes.
    tq::ApplyParameterFile(tq::ParseParameterFile(tq::ParameterFileLines(tq::FormatParameterFile(table))), reread);
    for (int c = 0; c < tq::kParamCategoryCount; ++c)
        for (int i = 0; i < tq::kParamIndexCount; ++i)
            for (int k = 1; k <= tq::kParamSlotCount; ++k) {
                const tq::Parameters& rec = table.Params[size_t(c)][size_t(i)];
                // Slots without a slider are left out, so their values may differ after the round
                // trip.
                if (rec.HasSlider(k) && rec.Value(k) != reread.Params[size_t(c)][size_t(i)].Value(k))
                    tq::fuzz::Fail("a saved value did not come back");
            }
    return 0;
}
