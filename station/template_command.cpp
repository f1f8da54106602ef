/*
 * Carries the fields of an FT_PROG template into the settings file, or without --write only shows
 * what would change. The template is read and checked first, then the settings path is worked out,
 * and the present values are compared with the template's fields. Every change and every field
 * left out gets its own event line before anything is stored. Once the arguments are accepted,
 * each way out of ImportCommand writes a RESULT line; refused arguments give a usage error alone.
 * With --write the settings lock spans both the reading and the storing of the keys.
 */
#include "station/template_command.h"

#include <algorithm>
#include <optional>

#include "platform/checked_file.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/platform_error.h"
#include "platform/profile.h"
#include "platform/settings_lock.h"
#include "platform/user_settings_folder.h"
#include "rules/database_settings.h"
#include "rules/ftprog_template.h"
#include "rules/program_identity.h"
#include "rules/settings_rules.h"
#include "rules/template_xml.h"
#include "station/event_lines.h"
#include "station/exit_codes.h"
#include "station/window_program_path.h"

namespace kalvane {

namespace {

using Json = nlohmann::ordered_json;

struct ImportOptions {
    std::string templatePath;
    std::optional<std::string> settingsPath;
    bool write = false;
    bool json = false;
};

// Sets the error text only when it returns nullopt. Options and the template may come in any
// order, but the template must be named exactly once. An argument that begins with a dash is never
// taken as the template, so such a file has to be given as "./-name.xml".
std::optional<ImportOptions> ParseImportOptions(const std::vector<std::string>& arguments,
                                                std::string& error) {
    ImportOptions options;
    bool haveTemplate = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-I" && !options.settingsPath) {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                error = "-I needs a value";
                return std::nullopt;
            }
            options.settingsPath = arguments[++i];
        } else if (argument == "--write" && !options.write) {
            options.write = true;
        } else if (argument == "--json" && !options.json) {
            options.json = true;
        } else if (!argument.empty() && argument[0] != '-' && !haveTemplate) {
            options.templatePath = argument;
            haveTemplate = true;
        } else {
            error = "argument \"" + argument + "\" is unknown or repeated";
            return std::nullopt;
        }
    }
    if (!haveTemplate) {
        error = "import-template needs the template's file";
        return std::nullopt;
    }
    return options;
}

// The settings file the window uses: -I FILE, or without it the file beside
// the window's program, else the per-user one. Nothing is created.
std::string SettingsPathOf(const ImportOptions& options) {
    if (options.settingsPath) return platform::FullPath(*options.settingsPath);
    const std::string besideProgram = platform::FullPath(SettingsPathForProgram(
        WindowProgramPath(platform::ProgramPath(), platform::kPathSeparators), platform::kPathSeparators));
    // Both questions about the disk are answered here and passed in as values, next to the two
    // candidate paths.
    return DefaultSettingsPath(besideProgram, platform::PathExists(besideProgram),
                               platform::FolderTakesNewFilesBeside(besideProgram),
                               platform::UserSettingsPath("kalvane", "kalvane.ini"));
}

// Collects the values the settings hold now, which the import compares with the template. They
// stay in the file's own bytes and are converted only for the event lines.
TemplateTargets TargetsOf(const platform::ProfileReader& ini) {
    using namespace settings;
    TemplateTargets targets;
    targets.prefix = ini.Find(kSerialSection, kPrefixKey);
    targets.serialNumber = ini.Find(kSerialSection, kSerialNumberKey);
    targets.vendorId = ini.Find(kUsbSection, kVendorIdKey);
    targets.productId = ini.Find(kUsbSection, kProductIdKey);
    targets.description = ini.Find(kUsbSection, kDescriptionKey);
    targets.maxPower = ini.Find(kUsbSection, kMaxPowerKey);
    targets.specialOptions = ini.Find(kUsbSection, kSpecialOptionsKey);
    // Only the presence of the database section is used here, not its contents. Without a prefix
    // in the file, the default one is passed for the reading.
    targets.sharedSeries = ReadDatabaseSection(ini, targets.prefix.value_or(kDefaultPrefix), "").present;
    return targets;
}

// Expects a reading that failed. The caller tests for None first; that value would otherwise be
// reported as malformed.
StationEvent ReadingRefusal(const TemplateReading& reading, const std::string& templatePath) {
    using Error = TemplateReading::Error;
    switch (reading.error) {
        case Error::TooLarge:
            return {"E_TEMPLATE_TOO_LARGE", kExitRefused, "The template is larger than 1 MiB.",
                    Json{{"template", templatePath}, {"limit", kTemplateMaxBytes}}};
        case Error::DocumentType:
            return {"E_TEMPLATE_DTD", kExitRefused,
                    "The template declares a document type (DTD or entities), which is refused.",
                    Json{{"template", templatePath}}};
        case Error::NotTemplate:
            return {"E_TEMPLATE_NOT_FT_PROG", kExitRefused,
                    "The file is no FT_PROG template (root FT_EEPROM).", Json{{"template", templatePath}}};
        case Error::Malformed:
        case Error::None:
            break;
    }
    // Only this refusal carries the parser's detail, as the others are explained by their code.
    return {"E_TEMPLATE_MALFORMED", kExitRefused, "The template is not well-formed XML.",
            Json{{"template", templatePath}, {"error", reading.detail}}};
}

StationEvent ImportRefusal(const TemplateRefusal& refusal) {
    using Kind = TemplateRefusal::Kind;
    // Every refusal names the template field and its value. The kinds that need more facts extend
    // a copy of this object.
    const Json field{{"field", refusal.path}, {"value", refusal.value}};
    switch (refusal.kind) {
        case Kind::UnknownChip:
            return {"E_TEMPLATE_CHIP", kExitRefused, "The template's chip type is missing or unknown.",
                    field};
        case Kind::BadId:
            return {"E_TEMPLATE_ID", kExitRefused, "A USB ID must be 1 to 4 hex digits without 0x, not 0000.",
                    field};
        case Kind::BadValue:
            return {
                "E_TEMPLATE_VALUE", kExitRefused,
                "A field holds no value the settings take (MaxPower 0 to 500 mA, flags true or false), or "
                "appears twice.",
                field};
        case Kind::TextNotSettings:
            return {"E_TEMPLATE_TEXT", kExitRefused,
                    "A text holds a character that code page 1250 lacks, or a control character.", field};
        case Kind::DescriptionOverChip: {
            Json fields = field;
            fields["characters"] = refusal.characters;
            fields["limit"] = refusal.limit;
            return {"E_TEMPLATE_DESCRIPTION_OVER_CHIP", kExitRefused,
                    "The description is longer than the chip family's EEPROM takes.", fields};
        }
        case Kind::PrefixUnusable:
            return {"E_TEMPLATE_PREFIX", kExitRefused,
                    "The prefix leaves no digit for the counter in an 8-character serial.", field};
        // Both prefix and counter are reported, so the reader of the line sees which running
        // series stands against the template.
        case Kind::PrefixDiffers: {
            Json fields = field;
            fields["prefix"] = refusal.counterPrefix;
            fields["SN"] = refusal.counter;
            return {"E_TEMPLATE_PREFIX_DIFFERS", kExitRefused,
                    "The template's prefix differs from the counter's: empty SN= first to start a new series "
                    "(with [Database], the series keeps its prefix).",
                    fields};
        }
    }
    // Reached only by a kind the switch does not name; it is still refused, so nothing gets stored
    // for it.
    return {"E_TEMPLATE_VALUE", kExitRefused, "", field};
}

// Gives the sentence for a person; the event line also carries the reason's short name as a field,
// for programs.
const char* ReasonText(UncarriedField::Reason reason) {
    switch (reason) {
        case UncarriedField::Reason::Manufacturer:
            return "Not carried: the manufacturer is fixed by the tool (VORT).";
        case UncarriedField::Reason::CbusAndIo:
            return "Not carried: CBUS and I/O pins are not set from the settings.";
        case UncarriedField::Reason::DriveStrength:
            return "Not carried: the drive strength is not set from the settings.";
        case UncarriedField::Reason::ChipMode:
            return "Not carried: the chip's mode is not set from the settings.";
        case UncarriedField::Reason::SetByTool:
            return "Not carried: set by the tool, or follows from a field that is carried.";
    }
    return "";
}

// Null stands for a key without a value to show, an empty string for a key that is there but
// empty, so the two remain distinct in the output.
Json OldValue(const std::optional<std::string>& value) {
    return value ? Json(platform::Cp1250ToUtf8(*value)) : Json(nullptr);
}

// Runs one import and keeps what the closing line needs: the settings path and the chip, each
// empty until known. Options and event lines are held by reference and must outlive the object.
// Make a new one for each run, since the members are not reset.
class ImportCommand {
public:
    ImportCommand(const ImportOptions& options, EventLines& lines) : options_(options), lines_(lines) {}

    // Platform errors from the template and from the storing are caught nearer their source with
    // their own codes. Those that get this far still end in an error line and a RESULT line.
    int Run() {
        try {
            return Import();
        } catch (const platform::PlatformError& error) {
            // The program's own path, or a current folder that is gone.
            return Fail({"E_SETUP", kExitSetup, error.what(), Json::object()});
        }
    }

private:
    int Import() {
        // The template comes before the settings, so a bad template is refused without taking the
        // lock, and its RESULT line has null for the settings.
        std::optional<TemplateReading> reading = ReadTemplate();
        // The failed reading has already written both its error and its RESULT line, so only the
        // exit code is passed on.
        if (!reading) return exit_;
        if (reading->error != TemplateReading::Error::None)
            return Fail(ReadingRefusal(*reading, options_.templatePath));
        settingsPath_ = SettingsPathOf(options_);
        // A preview stores nothing and so takes no lock.
        if (!options_.write) return Import(reading->fields);
        // Held until this method returns, thus through the whole nested import. Releasing it
        // earlier would let another station change the counter or the prefix between the check and
        // the storing.
        const platform::SettingsLock lock(settingsPath_);
        // Busy is tested before the general failure because it has its own exit code, which tells
        // a caller that a later try may work.
        if (lock.Result().IsBusy())
            return Fail({"E_SETTINGS_BUSY", kExitBusy, "The settings are held by another station: try again.",
                         Json{{"settings", settingsPath_}}});
        if (!lock.Result().Ok())
            return Fail({"E_SETTINGS_LOCK_FAILED", kExitSetup, lock.Result().SystemText(),
                         Json{{"settings", settingsPath_}}});
        return Import(reading->fields);
    }

    // Ends the command: it writes the error, then the RESULT line with the same exit code and
    // written as false. Callers must return its value at once, or more lines would follow the last
    // one.
    int Fail(const StationEvent& event) {
        lines_.Write(event);
        return Finish(event.exitCode, false);
    }

    // The chip and the settings path appear as null when the command ended before it knew them.
    int Finish(int exitCode, bool written) {
        lines_.Write({"RESULT", exitCode, "",
                      Json{{"command", "import-template"},
                           {"chip", chip_.empty() ? Json(nullptr) : Json(chip_)},
                           {"settings", settingsPath_.empty() ? Json(nullptr) : Json(settingsPath_)},
                           {"written", written}}});
        return exitCode;
    }

    // The template's bytes, its size checked before any is read; nullopt
    // after the error line.
    std::optional<TemplateReading> ReadTemplate() {
        try {
            const platform::CheckedLibraryFile file(options_.templatePath);
            // A file of exactly the limit is still accepted. The oversize case is returned as a
            // reading with an error, not as nullopt, so that the caller words it like the other
            // refusals.
            if (file.Size() > kTemplateMaxBytes) {
                TemplateReading tooLarge;
                tooLarge.error = TemplateReading::Error::TooLarge;
                return tooLarge;
            }
            const std::vector<unsigned char> bytes = file.ReadAll();
            // The string is built from the byte range, so a zero byte does not cut the document
            // short.
            return ReadTemplateXml(std::string(bytes.begin(), bytes.end()));
        } catch (const platform::PlatformError& error) {
            // The exit code is kept in a member because the return value can only say that there
            // is no reading.
            exit_ = Fail(
                {"E_TEMPLATE_MISSING", kExitSetup, error.what(), Json{{"template", options_.templatePath}}});
            return std::nullopt;
        }
    }

    int Import(const std::vector<TemplateField>& fields) {
        // The keys are read (under the lock with --write) right before they
        // are stored, so that no other front's change is overwritten.
        const platform::ProfileReader ini(settingsPath_);
        // An unreadable settings file stops the import here, before any setting line, in a preview
        // as well as with --write.
        if (!ini.Result().Ok())
            return Fail({"E_SETTINGS_MISSING", kExitSetup, ini.Result().SystemText(),
                         Json{{"settings", settingsPath_}}});
        const TemplateImport import = ImportTemplate(fields, TargetsOf(ini));
        // Stored before the refusal is tested, so that the RESULT line of a refused import can
        // still name the chip.
        chip_ = import.chip;
        // One refusal rejects the whole template: no setting line is written and no key is stored.
        if (import.refusal) return Fail(ImportRefusal(*import.refusal));
        // These lines come in a preview and in a real import alike. With --write they announce the
        // change; only I_TEMPLATE_WRITTEN confirms it.
        for (const TemplateSetting& setting : import.settings) {
            lines_.Write({"I_TEMPLATE_SETTING", kExitDone, "",
                          Json{{"section", setting.section},
                               {"key", setting.key},
                               {"old", OldValue(setting.oldValue)},
                               {"new", platform::Cp1250ToUtf8(setting.newValue)}}});
        }
        // Fields left out are warnings with kExitDone, so a template that has some still ends as
        // done.
        for (const UncarriedField& field : import.uncarried) {
            lines_.Write(
                {"W_TEMPLATE_NOT_CARRIED", kExitDone, ReasonText(field.reason),
                 Json{{"field", field.path}, {"value", field.value}, {"reason", ReasonName(field.reason)}}});
        }
        // A preview ends here with written as false, after the same checks a real import passes.
        if (!options_.write) return Finish(kExitDone, false);
        // The new values go to the file unconverted in code page 1250, while the event lines above
        // show them as UTF-8.
        std::vector<platform::ProfileEntry> entries;
        for (const TemplateSetting& setting : import.settings)
            entries.push_back({setting.section, setting.key, setting.newValue});
        try {
            // All keys are handed over in one call after the list is complete, not one by one
            // during the loop.
            platform::WriteProfileStrings(settingsPath_, entries);
        } catch (const platform::PlatformError& error) {
            return Fail({"E_SETTINGS_WRITE", kExitSetup, error.what(), Json{{"settings", settingsPath_}}});
        }
        lines_.Write({"I_TEMPLATE_WRITTEN", kExitDone, "",
                      Json{{"settings", settingsPath_}, {"keys", entries.size()}}});
        return Finish(kExitDone, true);
    }

    const ImportOptions& options_;
    EventLines& lines_;
    std::string settingsPath_;
    std::string chip_;
    // Set only when the template's file cannot be read; the other ways out return their code
    // directly.
    int exit_ = kExitDone;
};

}  // namespace

int RunImportTemplate(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<ImportOptions> options = ParseImportOptions(arguments, error);
    if (!options) {
        // The parsed options do not exist after a refusal, so the raw arguments are searched, and
        // a caller that asked for JSON gets its usage error in that form too.
        const bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
        EventLines(json, out, err).Write({"E_USAGE", kExitUsage, error, Json::object()});
        return kExitUsage;
    }
    EventLines lines(options->json, out, err);
    // The command object lives only for this statement, while the options and event lines it
    // refers to are locals that last until the return.
    return ImportCommand(*options, lines).Run();
}

}  // namespace kalvane
