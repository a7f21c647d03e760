// The files that players and their mod managers write by hand, laid out on
// disk around a game folder as Mod Organizer 2 keeps them, and checked as
// brindlewick-check checks them: ModOrganizer.ini, the profile's
// modlist.txt and plugins.txt, Skyrim.ini and SkyrimCustom.ini, Steam's
// manifest, and a translation file in the first enabled mod's folder, each
// mod's folder named as the mod list names it. Whatever their bytes:
// - the --json report is valid JSON in UTF-8, by a strict reader, and
//   every text the JSON writer is given reads back from it, with only the
//   bytes that are no part of a UTF-8 character put as U+FFFD;
// - the report's language is the game's: SkyrimCustom.ini's sLanguage,
//   else Skyrim.ini's, else Steam's;
// - no check raises, and reading, checking and both reports take heap in
//   proportion to the files' size;
// - what the instance makes paths of (its folders, the profile, each mod's
//   name) is UTF-8, the only text that Windows' paths are made of here;
// - the load order, the mod list and the game's language read the same
//   from a file saved with CR LF or with a byte-order mark.
//
// Input: the files in the order above, then the translation file's name,
// then its bytes (all the rest), separated by the byte 0x1E. A file that
// the input does not reach is not there, and neither is an empty
// ModOrganizer.ini: the game is then checked without Mod Organizer 2.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/Checks.h"
#include "FuzzSupport.h"
#include "installation/GameLanguage.h"
#include "installation/GamePaths.h"
#include "installation/ModOrganizer.h"
#include "PlayerFiles.h"
#include "checks/PluginRun.h"
#include "installation/QtSettings.h"
#include "report/ReportText.h"
#include "StrictJson.h"

namespace
{
    namespace fs = std::filesystem;
    using Checker::PathFromUtf8;

    enum Part : std::size_t
    {
        mod_organizer_ini,
        mod_list,
        plugins_txt,
        skyrim_ini,
        skyrim_custom_ini,
        steam_manifest,
        translation_name,
        translation_file,
        part_count
    };
    using Parts = std::array<std::optional<std::string_view>, part_count>;

    constexpr char Separator = '\x1E';
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    // The plugin's settings, as it ships them: random wordings, five of them.
    constexpr std::string_view Settings =
        "[General]\nprintQuestFormID = false\ntotalMessageCount = 5\nuseRandomMessages = true\n";

    // The folder that each input is laid out in, made afresh for it under
    // TMPDIR, and removed at exit: a finding, which aborts, leaves it there.
    fs::path root;

    Parts split(std::string_view input)
    {
        Parts parts;
        for (std::size_t i = 0; i < part_count; ++i) {
            const std::size_t end = i + 1 == part_count ? input.size() : std::min(input.find(Separator), input.size());
            parts[i] = input.substr(0, end);
            if (end == input.size()) {
                break;
            }
            input.remove_prefix(end + 1);
        }
        return parts;
    }

    void write(const fs::path& file, std::string_view bytes)
    {
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        std::ofstream{ file, std::ios::binary }.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    void write_part(const fs::path& file, const std::optional<std::string_view>& part)
    {
        if (part) {
            write(file, *part);
        }
    }

    fs::path native(const Checker::Path& path)
    {
        return fs::path{ Checker::Utf8(path) };
    }

    // Whether the files may be written there: in the folder made for this
    // input, however the ini or the mod list spells the way to it. A NUL
    // would end the name early, wherever that part leads; a path longer
    // than Linux opens (PATH_MAX) leads nowhere.
    bool inside_root(const Checker::Path& path)
    {
        const std::string text = Checker::Utf8(path);
        return text.size() < 4096 && text.find('\0') == std::string::npos &&
               Checker::Utf8(Checker::Normal(path)).starts_with(root.string() + "/");
    }

    // A name that is one entry of a folder: no separator, NUL, "." or "..".
    bool entry_name(std::string_view name)
    {
        return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
               name.find_first_of(std::string_view{ "/\0", 2 }) == std::string_view::npos;
    }

    // The instance's profile gets the mod list and the load order, where
    // its folder is one to write in; elsewhere the load order is the game's own.
    std::optional<Checker::ModOrganizerInstance> lay_out_instance(const Parts& parts, fs::path& pluginsTxt)
    {
        const fs::path folder = root / "instance";
        if (!parts[mod_organizer_ini]->empty()) {
            write(folder / "ModOrganizer.ini", *parts[mod_organizer_ini]);
        }
        const auto instance = Checker::ReadInstance(PathFromUtf8(folder.string()));
        pluginsTxt = root / "local" / "plugins.txt";
        if (instance && inside_root(instance->profileFolder())) {
            pluginsTxt = native(instance->profileFolder()) / "plugins.txt";
            write_part(native(instance->profileFolder()) / "modlist.txt", parts[mod_list]);
        }
        write_part(pluginsTxt, parts[plugins_txt]);
        return instance ? Checker::ReadInstance(PathFromUtf8(folder.string())) : std::nullopt;
    }

    // The first enabled mod with a name that can be a folder holds the
    // plugin and the translation file, whose different copy in the game's
    // Data folder it hides; the first disabled one holds the .esl.
    void lay_out_mods(const Parts& parts, const std::optional<Checker::ModOrganizerInstance>& instance)
    {
        const fs::path data = root / "game" / "Data";
        write(root / "game" / "SkyrimSE.exe", "MZ");
        write(data / "SKSE" / "Plugins" / "Brindlewick.toml", Settings);
        const auto first = [&](const std::vector<std::string>& mods) -> std::optional<fs::path> {
            if (instance && inside_root(instance->mods)) {
                for (const std::string& mod : mods) {
                    if (entry_name(mod)) {
                        return native(instance->mods) / mod;
                    }
                }
            }
            return std::nullopt;
        };
        const auto enabled = first(instance ? instance->enabledMods : std::vector<std::string>{});
        if (const auto disabled = first(instance ? instance->disabledModNames : std::vector<std::string>{})) {
            write(*disabled / "Brindlewick.esl", "TES4");
        }
        const std::string_view name = parts[translation_name].value_or("");
        const bool named = entry_name(name) && parts[translation_file];
        if (enabled) {
            write(*enabled / "SKSE" / "Plugins" / "Brindlewick.dll", "MZ");
        }
        if (named) {
            write((enabled ? *enabled : data) / "Interface" / "Translations" / name, *parts[translation_file]);
            if (enabled) {
                write(data / "Interface" / "Translations" / name, "\xFF\xFE");
            }
        }
    }

    void lay_out_player_files(const Parts& parts)
    {
        write_part(root / "documents" / "Skyrim.ini", parts[skyrim_ini]);
        write_part(root / "documents" / "SkyrimCustom.ini", parts[skyrim_custom_ini]);
        write_part(root / "steamapps" / "appmanifest_489830.acf", parts[steam_manifest]);
    }

    // A JSON string as the checker's writer makes it, read back; none when
    // it holds an escape that the writer does not make.
    std::optional<std::string> json_text(std::string_view json)
    {
        if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
            return std::nullopt;
        }
        std::string text;
        for (std::size_t at = 1; at + 1 < json.size(); ++at) {
            if (json[at] != '\\') {
                text += json[at];
                continue;
            }
            const char escape = json[++at];
            const std::string_view plain = "\"\\nrt";
            if (const auto known = plain.find(escape); known != std::string_view::npos) {
                text += "\"\\\n\r\t"[known];
            } else if (escape == 'u' && at + 4 < json.size()) {
                const unsigned long unit = std::strtoul(std::string{ json.substr(at + 1, 4) }.c_str(), nullptr, 16);
                at += 4;
                text += unit == 0xFFFD ? std::string{ "\xEF\xBF\xBD" } : std::string(1, static_cast<char>(unit));
            } else {
                return std::nullopt;
            }
        }
        return text;
    }

    void expect_json_keeps(std::string_view text)
    {
        const std::string json = Checker::JsonString(text);
        fuzz::expect(checktest::JsonFault(json).empty(), "a JSON string by a strict reader", json);
        fuzz::expect(json_text(json) == Checker::details::Utf8Read(text), "a JSON string says the text", json);
    }

    // A member of a check's facts in the report, read back.
    std::optional<std::string> fact(const Checker::Report& report, std::string_view check, std::string_view name)
    {
        for (const Checker::Finding& finding : report.findings) {
            for (const auto& [member, value] : finding.facts.members()) {
                if (finding.check == check && member == name) {
                    return json_text(value);
                }
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> expected_language(const Parts& parts)
    {
        for (const Part part : { skyrim_custom_ini, skyrim_ini }) {
            if (auto language = parts[part] ? PlayerFiles::IniLanguage(*parts[part]) : std::nullopt) {
                return language;
            }
        }
        return parts[steam_manifest] ? Checker::details::SteamLanguage(*parts[steam_manifest]) : std::nullopt;
    }

    std::string with_crlf(std::string_view text)
    {
        std::string out;
        for (const char c : text) {
            out += c == '\n' ? std::string_view{ "\r\n" } : std::string_view{ &c, 1 };
        }
        return out;
    }

    // The same reading of a text saved with CR LF line ends, or with a
    // byte-order mark. Only for a text read as UTF-8: in UTF-16 a CR byte
    // put in shifts every unit after it, and a UTF-8 mark before UTF-16's
    // own makes it another text.
    template <class Read>
    void expect_same_however_saved(std::string_view text, const Read& read, const char* what)
    {
        if (PlayerFiles::DetectEncoding(text) != PlayerFiles::TextEncoding::utf8) {
            return;
        }
        if (text.find('\r') == std::string_view::npos) {
            fuzz::expect(read(with_crlf(text)) == read(text), what, text);
        }
        if (!text.starts_with(ByteOrderMark)) {
            fuzz::expect(read(std::string{ ByteOrderMark } + std::string{ text }) == read(text), what, text);
        }
    }

    void expect_read_however_saved(const Parts& parts)
    {
        const std::string_view plugins = parts[plugins_txt].value_or("");
        const auto state = [](std::string_view text) { return PlayerFiles::StateInLoadOrder(text, "Brindlewick.esl"); };
        expect_same_however_saved(plugins, state, "the load order read however it is saved");
        // A line added in UTF-8 to a text in UTF-16 would be no line of it.
        if (PlayerFiles::DetectEncoding(plugins) == PlayerFiles::TextEncoding::utf8) {
            fuzz::expect(state(std::string{ plugins } + "\n*brindlewick.ESL") == PlayerFiles::PluginState::enabled,
                         "a line that enables the plugin enables it, whatever comes before it", plugins);
        }
        expect_same_however_saved(parts[mod_list].value_or(""), [](std::string_view text) {
            std::vector<std::string> disabled;
            auto enabled = Checker::details::EnabledMods(text, disabled);
            return std::pair{ std::move(enabled), std::move(disabled) };
        }, "the mod list read however it is saved");
        expect_same_however_saved(parts[skyrim_ini].value_or(""),
                                  [](std::string_view text) { return PlayerFiles::IniLanguage(text); },
                                  "the game's language read however Skyrim.ini is saved");
    }

    // Windows makes paths only of UTF-8 (the checker's Path raises on any
    // other text there): whatever the files hold, what the instance makes
    // paths of is UTF-8.
    void expect_names_for_paths(const Checker::ModOrganizerInstance& instance)
    {
        std::vector<std::string> names{ instance.profile, Checker::Utf8(instance.mods), Checker::Utf8(instance.profiles),
                                        Checker::Utf8(instance.overwrite),
                                        instance.game ? Checker::Utf8(*instance.game) : std::string{} };
        names.insert(names.end(), instance.enabledMods.begin(), instance.enabledMods.end());
        names.insert(names.end(), instance.disabledModNames.begin(), instance.disabledModNames.end());
        for (const std::string& name : names) {
            fuzz::expect(Checker::details::Utf8Read(name) == name, "a name that becomes a path is UTF-8", name);
        }
    }

    // The keys are compared with the plugin's, which are UTF-8.
    void expect_keys_as_text(const Parts& parts)
    {
        for (const auto& entry : PlayerFiles::ReadTranslationFile(parts[translation_file].value_or("")).entries) {
            const std::string& key = entry.key;
            fuzz::expect(key.starts_with('$') && Checker::details::Utf8Read(key) == key, "a key is UTF-8 after its $", key);
        }
    }

    void remove_root()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }

    // Reading the files, the checks and both reports hold the files' bytes
    // a few times over (as read, as UTF-16, in paths and texts), on top of
    // what the checks take whatever the files: the settings, the plugin's
    // texts, the reports' wording.
    constexpr std::size_t HeapPerByte = 64;
    constexpr std::size_t HeapAtLeast = 1024 * 1024;

    struct Checked
    {
        std::optional<Checker::ModOrganizerInstance> instance;
        Checker::Report report;
        std::string json;
    };

    // The files laid out afresh, then read and checked as brindlewick-check
    // --json does, the instance being the one that starts the game.
    Checked check_as_laid_out(const Parts& parts, std::size_t size)
    {
        remove_root();
        // The player's own files first: a mod's folder may be laid out where
        // one of them belongs, and must not take its place.
        lay_out_player_files(parts);
        fs::path pluginsTxt;
        const auto instance = lay_out_instance(parts, pluginsTxt);
        lay_out_mods(parts, instance);
        Checker::CheckOptions options;
        options.folder = PathFromUtf8((root / "game").string());
        options.executable = "SkyrimSE.exe";
        options.gameFrom = Checker::GameFrom::instance;
        options.player = { PathFromUtf8(pluginsTxt.string()), PathFromUtf8((root / "documents").string()),
                           PathFromUtf8((root / "steamapps").string()) };
        Checked checked;
        const auto heap = fuzz::peak_heap_bytes([&] {
            if (instance) {
                options.instance = checked.instance = Checker::ReadInstance(PathFromUtf8((root / "instance").string()));
            }
            checked.report = Checker::RunChecks(options);
            checked.json = Checker::JsonReport(checked.report);
            (void)Checker::PlainReport(checked.report);
        });
        fuzz::expect(!heap || *heap <= HeapAtLeast + HeapPerByte * size, "heap in proportion to the files' size",
                     std::to_string(heap.value_or(0)) + " bytes for " + std::to_string(size));
        (void)Checker::TakePluginLog();
        return checked;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = (fs::temp_directory_path() / "player-files-XXXXXX").string();
    fuzz::expect(::mkdtemp(folder.data()) != nullptr, "a folder to lay the files out in");
    root = fs::canonical(folder);
    std::atexit(remove_root);
    Checker::CapturePluginLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input{ reinterpret_cast<const char*>(data), size };
    const Parts parts = split(input);
    for (const auto& part : parts) {
        expect_json_keeps(part.value_or(""));
    }
    expect_read_however_saved(parts);
    expect_keys_as_text(parts);

    const Checked checked = check_as_laid_out(parts, size);
    fuzz::expect(checktest::JsonFault(checked.json).empty(), "the report is JSON by a strict reader",
                 checktest::JsonFault(checked.json));
    fuzz::expect(fact(checked.report, "translations", "language") == expected_language(parts).value_or(""),
                 "the report's language is the game's");
    if (checked.instance) {
        expect_names_for_paths(*checked.instance);
        fuzz::expect(fact(checked.report, "mod_organizer", "profile") == checked.instance->profile,
                     "the report names the profile read");
    }
    return 0;
}
