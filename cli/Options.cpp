/*
 * Turns the argument list into Options, or writes help, version or a usage error and stops. Parse
 * first walks every argument once, taking options in any position and collecting the rest as
 * positional words; then the first word picks the command and the remaining words are checked
 * against it. Two flags gathered on the way, codeOptions and notCp1250, let the key command and
 * crack or detect refuse the options they do not take. A false return leaves status set: kSuccess
 * after help or version, kFailure after an error.
 */
#include "cli/Options.h"

#include "cli/Cli.h"

#include <string_view>

#ifndef SKALMO_VERSION
// The version printed by --version when the build does not define one.
#define SKALMO_VERSION "0"
#endif

namespace {

// The tool's own texts are UTF-8; the engine's are code page 1250 and converted on the way.
constexpr char kHelp[] =
    "Használat: skalmo encode|decode binary|shift|keypad [KAPCSOLÓK] [FÁJL]\n"
    "           skalmo crack shift [--cp1250] [FÁJL]\n"
    "           skalmo detect [--cp1250] [FÁJL]\n"
    "           skalmo key [set SZÁMJEGYEK]\n"
    "\n"
    "Szöveget kódol (encode) vagy dekódol (decode) a három kód egyikével:\n"
    "  binary   bináris kód: a szöveg minden bájtja nyolc bináris számjegy\n"
    "  shift    sifrés kód: minden karakter a kulcs egy számjegyével tolódik el\n"
    "  keypad   telo kódolás: minden karakter egy ismételt számjegy sorozata, utána „|”\n"
    "\n"
    "A szöveget a FÁJL-ból olvassa egészben, vagy a szabványos bemenetről, ha a FÁJL\n"
    "hiányzik vagy „-”. A bemenet legvégén álló egyetlen sortörés (LF vagy CR LF) nem\n"
    "tartozik a szöveghez. Az eredményt egy LF zárja; üres eredmény esetén semmi sem íródik ki.\n"
    "A „skalmo key” kiírja a shift kód érvényes kulcsát és azt, honnan való; a\n"
    "„skalmo key set SZÁMJEGYEK” beírja a kulcsot a beállításfájlba.\n"
    "\n"
    "A „skalmo crack shift” kulcs nélkül fejti meg a shift kódot: a megtalált kulcsot írja ki\n"
    "(a legrövidebbet, amely a szöveget dekódolja); a bizonyosság, a második legjobb kulcs és\n"
    "a periódus a szabványos hibakimenetre kerül. Ha a szöveg túl rövid vagy nem látszik\n"
    "magyarnak, nem ír ki kulcsot, hanem megmondja, miért (és hány karakter kellene).\n"
    "A „skalmo detect” megmondja, melyik kódban van a szöveg: binary, keypad, shift, text\n"
    "(nem kódolt szöveg) vagy unknown; a második sorban a dekódoló parancs áll (shift esetén\n"
    "a megfejtett kulccsal). A tördelt vagy szóközzel tagolt kódot is felismeri.\n"
    "\n"
    "Kapcsolók:\n"
    "  --key SZÁMJEGYEK  a shift kód kulcsa; alapértelmezés a ShiftKey beállítás\n"
    "                    ($XDG_CONFIG_HOME/skalmo/skalmo.conf, [General] szakasz),\n"
    "                    ennek hiányában 9381\n"
    "  --cp1250          a be- és a kimenet 1250-es kódlapú bájtsor, átalakítás nélkül;\n"
    "                    e nélkül mindkettő UTF-8\n"
    "  -w, --wrap=OSZLOP kódoláskor OSZLOP karakterenként sortörés a kimenetben\n"
    "                    (0: nincs, ez az alapértelmezés)\n"
    "  -i, --ignore-space dekódoláskor a kód karakterei közti szóközök, tabulátorok és\n"
    "                    sortörések kimaradnak\n"
    "  --lines           minden bemeneti sort külön kódol, soronként egy eredménysor;\n"
    "                    a sortörést magát nem kódolja\n"
    "  --strict          hiba, ha a shift vagy a keypad kód ábécéjén kívüli karaktert\n"
    "                    kapna (e nélkül csak figyelmeztetés)\n"
    "  --help            ez a súgó\n"
    "  --version         a program változata\n"
    "\n"
    "Kilépési kód: 0 siker; 1 a kódoló elutasította a bemenetet vagy hibát jelzett, a crack\n"
    "nem találta meg biztosan a kulcsot, vagy a detect válasza unknown;\n"
    "2 hibás használat, olvashatatlan fájl, érvénytelen kulcs vagy át nem alakítható bemenet.\n"
    "Hiba esetén a szabványos kimenetre semmi sem íródik; csak ha maga a kimenet írása hiúsul\n"
    "meg (2), akkor lehet ott a kódolás eredményének egy része.\n";

// A line length: decimal digits only.
bool ParseColumns(std::string_view text, std::size_t& columns) {
    // An empty value is refused, so --wrap= is an error rather than 0.
    if (text.empty())
        return false;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::size_t>(c - '0');
        // Checks value * 10 + digit against SIZE_MAX without overflowing itself: with a 64-bit
        // size_t, 1844674407370955161 takes a final 5 but not a 6.
        if (value > (static_cast<std::size_t>(-1) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // columns is written only on success, so a refused value leaves options.wrap as it was.
    columns = value;
    return true;
}

} // namespace

bool Parse(const std::vector<std::string>& args, Options& options, const ErrorLines& errors,
           int out, int& status) {
    // Words are only collected here and their meaning is settled after every option has been read,
    // so options may come before or after the command.
    std::vector<std::string> positional;
    bool optionsEnd = false;
    bool codeOptions = false; // an option that only coding takes
    bool notCp1250 = false;   // an option other than --cp1250, which crack and detect refuse
    // fail reports the message, sets kFailure and returns false, so each error is a single return
    // of fail.
    const auto fail = [&](const std::string& text) {
        errors.Own(text);
        status = kFailure;
        return false;
    };
    // The value of an option given as "--name VALUE", "--name=VALUE" or, short, "-nVALUE".
    const auto value = [&](std::size_t& i, std::string_view name, std::string& to) {
        const std::string& a = args[i];
        if (a.size() > name.size()) {
            // The rest of the argument is the value, with one '=' after the name dropped: -w10 and
            // -w=10 both give 10, and --wrap=10 gives 10.
            to = a.substr(name.size() + (a[name.size()] == '=' ? 1 : 0));
            return true;
        }
        // A name that is the last argument has no value; the caller reports it.
        if (i + 1 == args.size())
            return false;
        to = args[++i];
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // A lone - and everything after -- are positional, so - can name standard input.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "--help" || a == "-h") {
            // Help and version return false with status set, so the caller stops without running a
            // command.
            status = WriteOutput(out, kHelp, errors) ? kSuccess : kFailure;
            return false;
        } else if (a == "--version") {
            status = WriteOutput(out, "skalmo " SKALMO_VERSION "\n", errors) ? kSuccess : kFailure;
            return false;
        } else if (a == "--cp1250") {
            // --cp1250 counts as a coding option, so key refuses it, but it does not set
            // notCp1250, so crack and detect accept it.
            options.cp1250 = codeOptions = true;
        } else if (a == "--key") {
            if (i + 1 == args.size())
                return fail("a --key kapcsoló után meg kell adni a kulcsot");
            options.key = args[++i];
            // --key sets notCp1250, so crack and detect refuse it, but not codeOptions, so key
            // accepts it.
            notCp1250 = true;
        } else if (a.rfind("--key=", 0) == 0) {
            options.key = a.substr(6);
            notCp1250 = true;
        } else if (a.rfind("-w", 0) == 0 || a == "--wrap" || a.rfind("--wrap=", 0) == 0) {
            // a[1] tells -w... from --wrap..., and the name decides where the value starts.
            const std::string_view name = a[1] == 'w' ? "-w" : "--wrap";
            if (a.size() > name.size() && name == "--wrap" && a[name.size()] != '=')
                return fail("ismeretlen kapcsoló: " + Quoted(a));
            if (!value(i, name, v))
                return fail("a " + std::string(name) + " kapcsoló után meg kell adni a sorhosszt");
            if (!ParseColumns(v, options.wrap))
                return fail("érvénytelen sorhossz: " + Quoted(v) +
                            "; a sorhossz nemnegatív egész szám (0: nincs sortörés)");
            codeOptions = notCp1250 = true;
        } else if (a == "-i" || a == "--ignore-space") {
            options.ignoreSpace = codeOptions = notCp1250 = true;
        } else if (a == "--lines") {
            options.lines = codeOptions = notCp1250 = true;
        } else if (a == "--strict") {
            options.strict = codeOptions = notCp1250 = true;
        } else {
            return fail("ismeretlen kapcsoló: " + Quoted(a));
        }
    }
    // usage adds a line pointing to --help after the error.
    const auto usage = [&](const std::string& text) {
        fail(text);
        errors.Own("súgó: skalmo --help");
        return false;
    };
    if (positional.empty())
        return usage("hiányzik a művelet (encode vagy decode) és a kód (binary, shift vagy "
                     "keypad)");
    // The key command takes at most set and the new key; --key is allowed only for showing the
    // key.
    if (positional[0] == "key") {
        if (codeOptions)
            return usage("a key parancs a kódolás kapcsolói közül csak a --key kapcsolót ismeri");
        if (positional.size() == 1) {
            options.command = Options::Command::ShowKey;
            return true;
        }
        if (positional[1] != "set")
            return usage("ismeretlen key parancs: " + Quoted(positional[1]) + " (set)");
        if (positional.size() == 2)
            return usage("hiányzik a kulcs: skalmo key set SZÁMJEGYEK");
        if (positional.size() > 3)
            return usage("túl sok argumentum: " + Quoted(positional[3]));
        // key set takes the key as a word; giving --key as well is refused rather than picking one
        // of the two.
        if (options.key)
            return usage("a key set parancs a kulcsot argumentumként kapja, nem a --key "
                         "kapcsolóval");
        options.command = Options::Command::SetKey;
        options.newKey = positional[2];
        return true;
    }
    // crack needs shift as its second word, so its optional file is the third word; detect's is
    // the second.
    if (positional[0] == "crack" || positional[0] == "detect") {
        const bool crack = positional[0] == "crack";
        if (notCp1250)
            return usage("a " + positional[0] + " parancs a kapcsolók közül csak a --cp1250 " +
                         "kapcsolót ismeri");
        std::size_t file = 1;
        if (crack) {
            if (positional.size() == 1)
                return usage("hiányzik a kód: skalmo crack shift");
            if (positional[1] != "shift")
                return usage("ismeretlen crack kód: " + Quoted(positional[1]) + " (shift)");
            file = 2;
        }
        if (positional.size() > file + 1)
            return usage("túl sok argumentum: " + Quoted(positional[file + 1]));
        // - stands for standard input and leaves options.file empty, as when no file is named.
        if (positional.size() == file + 1 && positional[file] != "-")
            options.file = positional[file];
        options.command = crack ? Options::Command::Crack : Options::Command::Detect;
        return true;
    }
    // Any other first word must be encode or decode; key, crack and detect have returned already.
    if (positional[0] == "encode")
        options.encode = true;
    else if (positional[0] == "decode")
        options.encode = false;
    else
        return usage("ismeretlen művelet: " + Quoted(positional[0]) + " (encode vagy decode)");
    if (positional.size() < 2)
        return usage("hiányzik a kód (binary, shift vagy keypad)");
    if (positional[1] == "binary")
        options.code = Code::Binary;
    else if (positional[1] == "shift")
        options.code = Code::Shift;
    else if (positional[1] == "keypad")
        options.code = Code::Keypad;
    else
        return usage("ismeretlen kód: " + Quoted(positional[1]) + " (binary, shift vagy keypad)");
    // encode and decode take the operation, the code and at most one file.
    if (positional.size() > 3)
        return usage("túl sok argumentum: " + Quoted(positional[3]));
    if (positional.size() == 3 && positional[2] != "-")
        options.file = positional[2];
    // A wrap of 0 counts as not given, so -w 0 passes with decode and with --lines.
    if (options.wrap && !options.encode)
        return usage("a -w kapcsoló csak kódoláskor (encode) használható");
    // -i matters only for decoding, so encode refuses it.
    if (options.ignoreSpace && options.encode)
        return usage("az -i kapcsoló csak dekódoláskor (decode) használható");
    if (options.wrap && options.lines)
        return usage("a --lines és a -w kapcsoló együtt nem használható");
    return true;
}
