#pragma once
// Parameter files (.tqk): the values of every effect's sliders as a text file, written
// in format version 2 and read back in versions 1 and 2; files of the 3.x program are
// handed to the converter (legacy_parameter_file.h). No widgets: the window asks for the
// file name and shows what these functions report.
#include "workflow/parameter_table.h"
#include "workspace/file_replacing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace tq {

// The version this program writes, and the highest it reads.
inline constexpr int kParameterFileVersion = 2;
// Files are outside input: anything larger, or with a longer line, is refused unread.
inline constexpr qint64 kParameterFileMaxBytes = qint64(1) << 20;
inline constexpr int kParameterFileMaxLineLength = 4096;

// What a file says, before anything is applied.
struct ParamFileSlot {
    bool nameGiven = false;
    QString name;
    bool valueGiven = false;
    int value = 0;
};
struct ParamFileSection {
    bool present = false;
    std::array<ParamFileSlot, kParamSlotCount> bySlot{};
};
struct ParameterFileContents {
    int version = 1;
    std::array<std::array<ParamFileSection, kParamIndexCount>, kParamCategoryCount> sections{};
};

// The text of a parameter file for `table` (UTF-8 with a byte-order mark, lines ended
// by line feeds): the header, then one section per effect with at least one slider,
// holding the values of the slots that have one.
QByteArray FormatParameterFile(const ParameterTable& table);

// The file's bytes as lines: UTF-8 (a leading byte-order mark dropped), split at line
// feeds. Carriage returns stay; the readers trim them away.
QStringList ParameterFileLines(const QByteArray& bytes);

// Reads the lines of a version 1 or 2 file. Malformed lines, unknown keys, sections
// outside the table and values that are not integers are skipped.
ParameterFileContents ParseParameterFile(const QStringList& lines);

// True when a valid section of the file gives an integer value for at least one slot;
// a file without one (junk, a header alone, sections without values) is no parameter
// file.
bool GivesAnyValue(const ParameterFileContents& contents);

// Writes the file's values into `table`: for each present section and slot the file
// gave a value for, when the effect has that slider, the value held to 0..100. A
// version 1 file also needs the slot's name in the file to equal the slider's name
// (ASCII case ignored). Names are never taken from the file. The version is not
// checked here.
void ApplyParameterFile(const ParameterFileContents& contents, ParameterTable& table);

// The outcome of loading a file.
struct ParameterLoadResult {
    enum Kind {
        Missing,    // no such file: nothing happened, nothing to say
        Applied,    // a version 1 or 2 file was applied
        Converted,  // a 3.x file was converted; `message` is the report
        Refused,    // nothing applied; `message` says why
    };
    Kind kind = Missing;
    QString message;        // in the user's language; empty when there is nothing to show
    int selectEffect = -1;  // Converted: the effect to select, or -1
};

// Loads the file at `path` into `table`: a 3.x file is converted, any other is read as
// version 1 or 2. A file above version 2, one that gives no value (GivesAnyValue), one
// that cannot be read, one over kParameterFileMaxBytes or with a line over
// kParameterFileMaxLineLength characters is refused and `table` is left as it was.
ParameterLoadResult LoadParameterFile(const QString& path, ParameterTable& table);

// Replaces (or creates) the file at `path` with FormatParameterFile(table), through a
// temporary file renamed over it; `writer` as for ReplaceFileContents. Throws Exception
// on failure, leaving an existing file as it was.
void SaveParameterFile(const QString& path, const ParameterTable& table, const FileContentWriter& writer = {});

} // namespace tq
