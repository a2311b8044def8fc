/*
 * Turns breaker and detector results into what the command line writes. CrackOutput and
 * DetectOutput fill a CommandOutput: the answer for standard output, Hungarian report lines from
 * the Confidence and RefusalLines helpers, and the exit status. For detect, DecodeCommand suggests
 * a decode command, quoting the file name with ShellWord. ReportText and ProgressLine format the
 * report lines and the progress line. Numbers are shown with a decimal comma.
 */
#include "crack/Report.h"

#include <cstdio>

namespace crack {
namespace {

// A share as a Hungarian percentage, one decimal after a comma; a share that would round to
// 100 is shown as more than 99,9.
std::string Percent(double share) {
    // Above this share, "%.1f" would print 100,0 for a key that is not certain.
    if (share > 0.9995)
        return "több mint 99,9%";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * share);
    std::string s = buf;
    // snprintf writes a decimal point, which becomes the Hungarian comma: 0.4237 gives "42.4%",
    // then "42,4%".
    if (const std::size_t dot = s.find('.'); dot != std::string::npos)
        s[dot] = ',';
    return s;
}

// The same as Percent without the scaling or the cap: 12.34 gives "12,3".
std::string Decimal(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    std::string s = buf;
    if (const std::size_t dot = s.find('.'); dot != std::string::npos)
        s[dot] = ',';
    return s;
}

std::string Count(std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun;
}

// Shared by crack and detect: the confidence, the runner-up or "nincs" when there is none, and the
// key's length. A key "314" gives "periódus: 3 számjegy".
void Confidence(const CrackResult& r, std::vector<std::string>& lines) {
    lines.push_back("bizonyosság: " + Percent(r.confidence));
    if (r.runnerUp.empty())
        lines.push_back("második legjobb kulcs: nincs");
    else
        lines.push_back("második legjobb kulcs: " + r.runnerUp + " (" + Decimal(r.runnerUpBits) +
                        " bittel valószínűtlenebb)");
    lines.push_back("periódus: " + Count(r.key.size(), "számjegy"));
}

// NotHungarian reports the best text's bits per character; any other refusal is reported as a text
// too short, with its length in characters.
void RefusalLines(const CrackResult& r, std::size_t characters, std::vector<std::string>& lines) {
    if (r.refusal == Refusal::NotHungarian)
        lines.push_back("a kulcs nem fejthető meg: egyik kulccsal sem lesz a szövegből magyar "
                        "szöveg (a legjobbal is " +
                        Decimal(r.bitsPerCharacter) + " bit karakterenként)");
    else
        lines.push_back("a kulcs nem fejthető meg biztosan: a szöveg túl rövid (" +
                        Count(characters, "karakter") + ")");
    // A zero estimate leaves out the line about how many characters would do.
    if (r.needed)
        lines.push_back("körülbelül " + Count(r.needed, "karakter") +
                        " kellene; hosszabb kulcshoz kulcsszámjegyenként legalább 5");
    // Too short a text leaves the confidence of the best guess worth nothing: it is named alone.
    if (r.refusal == Refusal::TooShort && !r.key.empty())
        lines.push_back("a legjobb tipp: " + r.key);
}

// Letters, digits and these punctuation marks are taken by the shell as they stand, so a word of
// them alone needs no quotes.
bool Plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._/+-=:,@%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Options come in a fixed order: key, --cp1250, then -i. The file is named only when it is not
// standard input, and a name starting with '-' follows "--" so it is not read as an option.
std::string DecodeCommand(const char* code, const std::string& key, bool ignoreSpace,
                          const Invocation& how) {
    std::string command = "skalmo decode ";
    command += code;
    if (!key.empty())
        command += " --key " + key;
    if (how.cp1250)
        command += " --cp1250";
    if (ignoreSpace)
        command += " -i";
    if (how.file && *how.file != "-") {
        if (how.file->front() == '-')
            command += " --";
        command += " " + ShellWord(*how.file);
    }
    return command;
}

} // namespace

std::string ShellWord(std::string_view text) {
    // An empty text is never plain, so it comes out as the quoted empty word ''.
    bool plain = !text.empty();
    bool control = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        plain = plain && Plain(c);
        control = control || c < 0x20 || c == 0x7F;
    }
    if (plain)
        return std::string(text);
    std::string word;
    if (!control) {
        word = "'";
        for (const char c : text)
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return word + "'";
    }
    word = "$'";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Inside $'...', a quote or backslash would be read specially, so they too become \xNN; a
        // tab in "a<tab>b" gives $'a\x09b'.
        if (c < 0x20 || c == 0x7F || c == '\'' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            word += buf;
        } else {
            word += ch;
        }
    }
    return word + "'";
}

// Only an unrefused result puts the key on standard output; a refusal leaves it empty and sets
// status 1.
CommandOutput CrackOutput(const CrackResult& result, std::size_t characters) {
    CommandOutput o;
    if (result.refusal == Refusal::None) {
        o.out = result.key + "\n";
        Confidence(result, o.report);
        return o;
    }
    RefusalLines(result, characters, o.report);
    o.status = 1;
    return o;
}

CommandOutput DetectOutput(const Detection& d, const Invocation& how) {
    CommandOutput o;
    switch (d.kind) {
    case Kind::Binary:
        o.out = "binary\n" + DecodeCommand("binary", {}, d.ignoreSpace, how) + "\n";
        break;
    case Kind::Keypad:
        o.out = "keypad\n" + DecodeCommand("keypad", {}, d.ignoreSpace, how) + "\n";
        if (d.bareBars)
            o.report.push_back("figyelem: a kódban " + Count(d.bareBars, "puszta |") +
                               " áll, a kód ábécéjén kívüli karakter helyén; a dekódolás "
                               "elutasítja");
        break;
    case Kind::Shift:
        // A shift text with no key found gets no decode command, since the command needs a key.
        if (d.crack.key.empty()) {
            o.out = "shift\n";
            o.report.push_back("a kulcs nem fejthető meg: a szöveg túl rövid");
            break;
        }
        o.out = "shift\n" + DecodeCommand("shift", d.crack.key, d.ignoreSpace, how) + "\n";
        // A refused best guess is still suggested and its confidence shown, with this warning in
        // front.
        if (d.crack.refusal != Refusal::None)
            o.report.push_back("a kulcs csak tipp, nem biztos");
        Confidence(d.crack, o.report);
        break;
    case Kind::Text:
        o.out = "text\n";
        break;
    case Kind::Unknown:
        o.out = "unknown\n";
        o.report.push_back("nem ismerhető fel: sem bináris, sem telefonos, sem sifrés kód, és "
                           "magyar szövegnek sem látszik");
        o.status = 1;
        break;
    }
    return o;
}

std::string ReportText(const CommandOutput& output) {
    std::string text;
    for (const std::string& line : output.report)
        text += "skalmo: " + line + "\n";
    return text;
}

std::string ProgressLine(double share) {
    // Half a percent rounds up, as lround would; the share is at least 0 here.
    const double hundredths = 100.0 * ClampedShare(share);
    // The cast truncates, which for the clamped, non-negative share rounds down: 0.406 gives 40
    // here, then 41 below.
    auto percent = static_cast<long>(hundredths);
    if (hundredths - static_cast<double>(percent) >= 0.5)
        ++percent;
    return "keresés: " + std::to_string(percent) + "%";
}

} // namespace crack
