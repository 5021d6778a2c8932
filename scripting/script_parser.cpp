/*
 * Turns script lines into a list of commands and a list of numbered messages. ParseScript trims
 * and tokenizes a line, gives the tokens to a LineReader made for that line alone, then collects
 * its messages and, if the line is kept, its command. LineReader::Read picks the kind from the
 * first word and leaves longer argument lists to a method of their own; all of them fill fields of
 * the same command. A failure drops the command and a warning keeps it, but either one makes the
 * whole parse return false.
 */
#include "scripting/script_parser.h"

#include "effects/stylize/truchet_kinds.h"
#include "scripting/script_effect_table.h"
#include "scripting/script_values.h"

#include <algorithm>

namespace tq {

namespace {

// Cuts characters with codes 0 to 32 from both ends, so control characters go along with blanks,
// while a no-break space (160) stays. For a text of blanks only, begin reaches end, the second
// loop does not run and the result is empty.
QString TrimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

// Tokens from `first` on joined by single blanks, trimmed, one pair of enclosing
// double quotes removed.
QString JoinedPath(const QStringList& t, int first) {
    QString path = TrimControls(t.mid(first).join(QLatin1Char(' ')));
    // The size test keeps a lone double quote, which is both the start and the end of the text,
    // from being taken for a pair.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return path;
}

bool IsBrushOption(const QString& token) {
    // The prefix is six characters long, which is what the mid(6) calls in ReadFrame cut off:
    // "Brush=25" leaves "25". Change both together.
    return token.startsWith(QLatin1String("brush="), Qt::CaseInsensitive);
}

// The parse of one line: the command, the messages, and whether the command stays.
class LineReader {
public:
    // Holds a reference to the tokens, not a copy, so the list must outlive the reader. In
    // ParseScript both live within one pass of the loop.
    LineReader(const QStringList& tokens, int lineNumber) : t_(tokens) {
        c_.LineNumber = lineNumber;
    }

    void Read();

    ScriptCommand c_;
    QStringList errors_;
    bool keep_ = true;

private:
    // Includes the command word: a line with two arguments has a count of 3.
    int Count() const { return int(t_.size()); }
    // Marks the command for dropping but does not leave the calling method. Callers return by
    // themselves before they reach tokens that may be missing.
    void Fail(const QString& message) {
        errors_ << QStringLiteral("Line %1: ").arg(c_.LineNumber) + message;
        keep_ = false;
    }
    // Same message form as Fail, but keep_ is left alone: the command goes into the list with the
    // field in question unchanged.
    void Warn(const QString& message) { errors_ << QStringLiteral("Line %1: ").arg(c_.LineNumber) + message; }

    void ReadEffect();
    void ReadBlend();
    void ReadTexture();
    void ReadFrame();
    void ReadText();
    void ReadWatermark();
    void ReadFont();
    void ReadResize();
    void ReadContour();
    void ReadSvg();
    void ReadTruchetTile();
    void ReadCanvas();
    void ReadSeed();

    const QStringList& t_;
};

// Needs at least one token, which ParseScript makes sure of. The command word is matched in any
// letter case. Commands without arguments ignore further words, so "SWAP now" reads as SWAP.
void LineReader::Read() {
    const QString keyword = ScriptUpper(t_.at(0));
    using K = ScriptCommandKind;
    if (keyword == QLatin1String("EFFECT")) {
        c_.Kind = K::Effect;
        ReadEffect();
    } else if (keyword == QLatin1String("SAVE") || keyword == QLatin1String("LOAD")) {
        const bool save = keyword == QLatin1String("SAVE");
        c_.Kind = save ? K::Save : K::Load;
        if (Count() < 2) {
            Fail(save ? QStringLiteral("SAVE requires a slot name") : QStringLiteral("LOAD requires a slot name"));
            return;
        }
        // Slot names are lowered here and in ReadBlend, so SAVE MySlot, LOAD myslot and BLEND
        // MYSLOT 50 all mean the same slot.
        c_.SlotName = ScriptLower(t_.at(1));
    } else if (keyword == QLatin1String("SWAP")) {
        c_.Kind = K::Swap;
    } else if (keyword == QLatin1String("RESET")) {
        c_.Kind = K::Reset;
    } else if (keyword == QLatin1String("ENHANCE")) {
        c_.Kind = K::Enhance;
    } else if (keyword == QLatin1String("PALETTE_EMBEDDED")) {
        c_.Kind = K::PaletteEmbedded;
    } else if (keyword == QLatin1String("BLEND")) {
        c_.Kind = K::Blend;
        ReadBlend();
    } else if (keyword == QLatin1String("TEXTURE")) {
        c_.Kind = K::Texture;
        ReadTexture();
    } else if (keyword == QLatin1String("FRAME")) {
        c_.Kind = K::Frame;
        ReadFrame();
    } else if (keyword == QLatin1String("TEXT")) {
        c_.Kind = K::Text;
        ReadText();
    } else if (keyword == QLatin1String("WATERMARK")) {
        c_.Kind = K::Watermark;
        ReadWatermark();
    } else if (keyword == QLatin1String("FONT")) {
        c_.Kind = K::Font;
        ReadFont();
    } else if (keyword == QLatin1String("RESIZE")) {
        c_.Kind = K::Resize;
        ReadResize();
    } else if (keyword == QLatin1String("CLEAR") || keyword == QLatin1String("NOCLEAR")) {
        c_.Kind = K::Clear;
        // Both words share one kind, and P1 tells them apart.
        c_.P1 = keyword == QLatin1String("CLEAR") ? 1 : 0;
    } else if (keyword == QLatin1String("CONTOUR")) {
        c_.Kind = K::Contour;
        ReadContour();
    } else if (keyword == QLatin1String("SVG")) {
        c_.Kind = K::SvgMode;
        ReadSvg();
    } else if (keyword == QLatin1String("ANTIALIASING")) {
        c_.Kind = K::AntiAlias;
        // Only OFF gives 0. A missing word or a different one gives 1, without a message.
        c_.P1 = (Count() >= 2 && ScriptUpper(t_.at(1)) == QLatin1String("OFF")) ? 0 : 1;
    } else if (keyword == QLatin1String("LUT_FILE")) {
        c_.Kind = K::LutFile;
        if (Count() < 2) {
            Fail(QStringLiteral("LUT_FILE requires a file path"));
            return;
        }
        // Joining the tokens lets a path with blanks work without quotes: LUT_FILE my look.cube
        // gives "my look.cube".
        c_.LutFilePath = JoinedPath(t_, 1);
    } else if (keyword == QLatin1String("PALETTE_FILE")) {
        c_.Kind = K::PaletteFile;
        if (Count() < 2) {
            Fail(QStringLiteral("PALETTE_FILE requires a file path"));
            return;
        }
        c_.PaletteFilePath = JoinedPath(t_, 1);
    } else if (keyword == QLatin1String("LUT_EMBEDDED")) {
        c_.Kind = K::LutEmbedded;
        // Unlike the path commands, a missing name is no error here; the name is then empty.
        c_.LutEmbeddedName = TrimControls(t_.mid(1).join(QLatin1Char(' ')));
    } else if (keyword == QLatin1String("TRUCHET_SET")) {
        c_.Kind = K::TruchetSet;
        if (Count() < 2) {
            Fail(QStringLiteral("TRUCHET_SET requires a file path"));
            return;
        }
        c_.TruchetPath = JoinedPath(t_, 1);
    } else if (keyword == QLatin1String("TRUCHET_TILE")) {
        c_.Kind = K::TruchetTile;
        ReadTruchetTile();
    } else if (keyword == QLatin1String("CANVAS")) {
        c_.Kind = K::Canvas;
        ReadCanvas();
    } else if (keyword == QLatin1String("SEED")) {
        c_.Kind = K::Seed;
        ReadSeed();
    } else {
        Fail(QStringLiteral("Unknown command \"%1\"").arg(t_.at(0)));
    }
}

void LineReader::ReadEffect() {
    // Seven tokens are the command word, the effect and its five parameters. All five must be
    // given, though tokens after them are ignored.
    if (Count() < 7) {
        Fail(QStringLiteral("EFFECT requires 6 arguments (id P1 P2 P3 P4 P5)"));
        return;
    }
    c_.EffectNumber = ScriptEffectId(t_.at(1));
    if (c_.EffectNumber < 0) {
        Fail(QStringLiteral("Unknown effect \"%1\"").arg(t_.at(1)));
        return;
    }
    // The second argument is the fallback for a token that is no number. The parameters are stored
    // without a range check, so whoever uses the command has to expect any int.
    c_.P1 = ParseScriptInt(t_.at(2), 0);
    c_.P2 = ParseScriptInt(t_.at(3), 0);
    c_.P3 = ParseScriptInt(t_.at(4), 0);
    c_.P4 = ParseScriptInt(t_.at(5), 0);
    c_.P5 = ParseScriptInt(t_.at(6), 0);
}

void LineReader::ReadBlend() {
    if (Count() < 3) {
        Fail(QStringLiteral("BLEND requires at least slot and opacity"));
        return;
    }
    c_.BlendSlot = ScriptLower(t_.at(1));
    // Percent becomes a factor from 0 to 1: 50 gives 0.5, 150 is clamped to 1 and -20 to 0.
    c_.BlendOpacity = std::clamp(float(ParseScriptFloat(t_.at(2), 50) / 100.0), 0.0f, 1.0f);
    c_.BlendMode = Count() >= 4 ? ScriptBlendMode(t_.at(3)) : QPainter::CompositionMode_SourceOver;
}

void LineReader::ReadTexture() {
    // The cursor points at the first token after the optional index, so the code below serves both
    // forms.
    int cursor = 1;
    if (Count() > 1 && IsScriptIndexToken(t_.at(1))) {
        c_.TextureIndex = ScriptIndexValue(t_.at(1));
        cursor = 2;
    }
    // Strength and scale count only as a pair. "TEXTURE #2 30" has three tokens and the cursor at
    // 2, so the index is set and the 30 is ignored.
    if (Count() > cursor + 1) {
        c_.TextureStrength = ParseScriptInt(t_.at(cursor), -1);
        c_.TextureScale = float(ParseScriptFloat(t_.at(cursor + 1), -1));
    }
}

void LineReader::ReadFrame() {
    // Tested before the plain form, which would otherwise take the word for a frame size.
    if (Count() > 1 && ScriptUpper(t_.at(1)) == QLatin1String("BRUSHSTROKES")) {
        c_.FrameStyle = QStringLiteral("brushstrokes");
        // 60 is used only for a width that cannot be read; without a third token FrameSize keeps
        // its default.
        if (Count() >= 3) c_.FrameSize = ParseScriptInt(t_.at(2), 60);
        if (Count() >= 4) {
            const QString& option = t_.at(3);
            QRgb color = 0;
            // The fourth token may be a brush size or a colour, the fifth only a brush size.
            // "FRAME brushstrokes 60 brush=25 #FFFF0000" therefore sets the brush size to 25 and
            // warns about the colour.
            if (IsBrushOption(option))
                c_.FrameBrushSize = ParseScriptInt(option.mid(6), 40);
            else if (ParseScriptColor(option, color))
                c_.FrameColor = color;
            else
                Warn(QStringLiteral("Invalid color or option \"%1\"").arg(option));
        }
        if (Count() >= 5) {
            const QString& option = t_.at(4);
            if (IsBrushOption(option))
                c_.FrameBrushSize = ParseScriptInt(option.mid(6), 40);
            else
                Warn(QStringLiteral("Unknown option \"%1\"").arg(option));
        }
        return;
    }
    int cursor = 1;
    if (Count() > 1 && IsScriptIndexToken(t_.at(1))) {
        c_.FrameIndex = ScriptIndexValue(t_.at(1));
        cursor = 2;
    }
    // Unlike in TEXTURE, one number is enough: "FRAME #3 20" sets index 3 and size 20 and leaves
    // the colour at its default.
    if (Count() > cursor) c_.FrameSize = ParseScriptInt(t_.at(cursor), -1);
    if (Count() > cursor + 1) {
        QRgb color = 0;
        if (ParseScriptColor(t_.at(cursor + 1), color))
            c_.FrameColor = color;
        else
            Warn(QStringLiteral("Invalid hex color \"%1\"").arg(t_.at(cursor + 1)));
    }
}

void LineReader::ReadText() {
    if (Count() < 4) {
        Fail(QStringLiteral("TEXT requires at least x, y, and a string"));
        return;
    }
    // A position is a number plus a flag for a percentage, since pixels and percent share the same
    // field.
    ParseScriptPos(t_.at(1), c_.TextX, c_.TextXPercent);
    ParseScriptPos(t_.at(2), c_.TextY, c_.TextYPercent);
    c_.TextString = t_.at(3);
    // Options may come in any order, and of two sizes the later one counts. Unknown keys and
    // unreadable colours are passed over without a message, whereas FRAME and FONT warn about a
    // bad colour.
    for (int i = 4; i < Count(); ++i) {
        QString key;
        QString value;
        SplitScriptOption(t_.at(i), key, value);
        if (key == QLatin1String("SIZE")) {
            c_.TextSizeOverride = float(ParseScriptFloat(value, 0));
        } else if (key == QLatin1String("COLOR")) {
            QRgb color = 0;
            if (ParseScriptColor(value, color)) c_.TextColorOverride = color;
        } else if (key == QLatin1String("FONT")) {
            c_.TextFontOverride = value;
        } else if (key == QLatin1String("STYLE")) {
            c_.TextStyleOverride = value;
        } else if (key == QLatin1String("SHADOW")) {
            // Only ON, in any letter case, gives 1; every other value gives 0.
            c_.TextShadowOverride = ScriptUpper(value) == QLatin1String("ON") ? 1 : 0;
        }
    }
}

void LineReader::ReadWatermark() {
    if (Count() < 4) {
        Fail(QStringLiteral("WATERMARK requires x, y, and an image file"));
        return;
    }
    ParseScriptPos(t_.at(1), c_.TextX, c_.TextXPercent);
    ParseScriptPos(t_.at(2), c_.TextY, c_.TextYPercent);
    // The path is this one token, so a name with blanks needs quotes here, unlike in LUT_FILE.
    c_.WmPath = t_.at(3);
    for (int i = 4; i < Count(); ++i) {
        QString key;
        QString value;
        SplitScriptOption(t_.at(i), key, value);
        if (key == QLatin1String("WIDTH")) {
            ParseScriptPos(value, c_.WmWidth, c_.WmWidthPercent);
        } else if (key == QLatin1String("ALPHA")) {
            // The flag is thrown away because alpha is a percentage with or without the sign. The
            // value stays on a scale of 0 to 100, not 0 to 1 as the opacity in ReadBlend.
            bool percent = false;
            ParseScriptPos(value, c_.WmAlpha, percent);
            c_.WmAlpha = std::clamp(c_.WmAlpha, 0.0f, 100.0f);
        }
    }
}

void LineReader::ReadFont() {
    if (Count() < 3) {
        Fail(QStringLiteral("FONT requires at least name and size"));
        return;
    }
    c_.FontName = t_.at(1);
    c_.FontSize = float(ParseScriptFloat(t_.at(2), 24));
    if (Count() >= 4) c_.FontStyleStr = t_.at(3);
    if (Count() >= 5) {
        QRgb color = 0;
        // A bad colour costs only the colour: name, size and style stay in the command.
        if (ParseScriptColor(t_.at(4), color))
            c_.FontColor = color;
        else
            Warn(QStringLiteral("Invalid hex color \"%1\"").arg(t_.at(4)));
    }
}

void LineReader::ReadResize() {
    if (Count() < 3) {
        Fail(QStringLiteral("RESIZE requires width and height"));
        return;
    }
    ParseScriptPos(t_.at(1), c_.ResizeW, c_.ResizeWPercent);
    ParseScriptPos(t_.at(2), c_.ResizeH, c_.ResizeHPercent);
    // Checked for pixels and percentages alike, so "RESIZE 0 50%" is dropped. Fail is the last
    // step here, so no return is needed.
    if (c_.ResizeW <= 0 || c_.ResizeH <= 0) Fail(QStringLiteral("RESIZE dimensions must be positive"));
}

void LineReader::ReadContour() {
    // Opaque black is set first and stays when the colour is missing or unreadable, or when the
    // contour is not switched on.
    c_.ContourColor = 0xFF000000u;
    c_.P1 = (Count() >= 2 && ScriptUpper(t_.at(1)) == QLatin1String("ON")) ? 1 : 0;
    if (c_.P1 == 1 && Count() >= 3) {
        QRgb color = 0;
        if (ParseScriptColor(t_.at(2), color)) c_.ContourColor = color;
    }
}

void LineReader::ReadSvg() {
    c_.SvgPathColor = 0;
    c_.SvgPathWidth = 1.0f;
    c_.P1 = (Count() >= 2 && ScriptUpper(t_.at(1)) == QLatin1String("PATHS")) ? 1 : 0;
    if (c_.P1 != 1) return;
    int cursor = 2;
    QRgb color = 0;
    // The colour is optional. When the token is no colour, the cursor stays put and the same token
    // is read as the width below.
    if (Count() > cursor && ParseScriptColor(t_.at(cursor), color)) {
        c_.SvgPathColor = color;
        ++cursor;
    }
    if (Count() > cursor) {
        c_.SvgPathWidth = float(ParseScriptFloat(t_.at(cursor), 1));
        // A width of zero or less falls back to 1 without a message.
        if (c_.SvgPathWidth <= 0) c_.SvgPathWidth = 1.0f;
    }
}

void LineReader::ReadTruchetTile() {
    // Stays 0 when the tile is described by its family and values; the #N form sets it to 1 or
    // more.
    c_.TruchetIndex = 0;
    if (Count() < 2) {
        Fail(QStringLiteral("TRUCHET_TILE requires #N or a tile family"));
        return;
    }
    if (t_.at(1).startsWith(QLatin1Char('#'))) {
        // An unreadable number becomes 0 and so fails the next test, just as #0 does.
        c_.TruchetIndex = ParseScriptInt(t_.at(1).mid(1), 0);
        if (c_.TruchetIndex < 1) Fail(QStringLiteral("TRUCHET_TILE #N needs a tile number of 1 or more"));
        return;
    }
    // Seven tokens reach up to the jitter; the seed is an optional eighth.
    if (Count() < 7) {
        Fail(QStringLiteral("TRUCHET_TILE needs <family> <bands> <weight> <curve> <fill> <jitter>"));
        return;
    }
    TruchetKind kind = tkArc;
    if (!TruchetKindFromName(t_.at(1), kind)) {
        Fail(QStringLiteral("Unknown tile family \"%1\"").arg(t_.at(1)));
        return;
    }
    TruchetTileSet& tile = c_.TruchetTile;
    tile.Kind = kind;
    tile.Name = TruchetKindName(kind);
    // Values out of range are clamped, not reported: 12 bands become 8 and a weight of 150 becomes
    // 1.0. Weight, curve, fill and jitter are whole percents in the script and fractions in the
    // tile, the reverse of ScriptTruchetTileLine.
    tile.Bands = std::clamp(ParseScriptInt(t_.at(2), 1), 1, 8);
    tile.Weight = float(std::clamp(ParseScriptInt(t_.at(3), 10), 0, 100)) / 100.0f;
    tile.Curvature = float(std::clamp(ParseScriptInt(t_.at(4), 46), 0, 100)) / 100.0f;
    tile.Fill = float(std::clamp(ParseScriptInt(t_.at(5), 0), 0, 100)) / 100.0f;
    tile.Jitter = float(std::clamp(ParseScriptInt(t_.at(6), 100), 0, 100)) / 100.0f;
    // Without an eighth token the tile keeps the seed it was created with.
    if (Count() >= 8) tile.Seed = ParseScriptInt(t_.at(7), 0);
}

void LineReader::ReadCanvas() {
    c_.CanvasColor = 0xFFFFFFFFu;
    QRgb color = 0;
    // The alpha is forced to FF, so the canvas is always opaque: 0x80FF0000 becomes 0xFFFF0000. A
    // missing or unreadable colour leaves opaque white, without a message.
    if (Count() >= 2 && ParseScriptColor(t_.at(1), color)) c_.CanvasColor = color | 0xFF000000u;
}

void LineReader::ReadSeed() {
    if (Count() >= 2 && ScriptUpper(t_.at(1)) == QLatin1String("AUTO")) {
        c_.SeedAuto = true;
        return;
    }
    // This form of ParseScriptInt returns an optional, which tells an unreadable number from a
    // real 0; a fallback value could not. SEED alone and "SEED abc" both end in the failure below.
    const std::optional<int> seed = Count() >= 2 ? ParseScriptInt(t_.at(1)) : std::nullopt;
    if (!seed) {
        Fail(QStringLiteral("SEED requires a whole number or AUTO"));
        return;
    }
    c_.Seed = *seed;
}

} // namespace

// A bad line does not stop the parse. The lines that can be kept still reach commands in script
// order, so a false result can come with a filled list, and the caller decides whether to run it.
bool ParseScript(const QStringList& lines, std::vector<ScriptCommand>& commands, QStringList& errors) {
    commands.clear();
    errors.clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = TrimControls(lines.at(i));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList tokens = TokenizeScriptLine(line);
        if (tokens.isEmpty()) continue;
        LineReader reader(tokens, int(i + 1));
        reader.Read();
        // Taken over before the keep_ test, because a line that is kept can carry warnings.
        errors << reader.errors_;
        if (reader.keep_) commands.push_back(reader.c_);
    }
    return errors.isEmpty();
}

} // namespace tq
