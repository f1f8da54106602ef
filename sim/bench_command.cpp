/*
 * Turns one command line into one operation on a bench folder. Run takes the command word from the
 * first argument and the folder from the second, builds a Bench on that folder and compares the
 * word with each known command; the longer commands have functions of their own. Results go to the
 * output stream as they are produced. Failures travel as exceptions up to RunBenchCommand, which
 * turns them into an error line and exit status 2, so the helpers return only on success.
 */
#include "bench_command.h"

#include <algorithm>
#include <map>

#include "bench.h"
#include "bench_files.h"
#include "device_history.h"
#include "eeprom/chip_image.h"
#include "entry_points.h"
#include "hub.h"
#include "text_format.h"

namespace ftdi_bench {
namespace {

// Used as the message of a BenchError, so it has no line breaks: it is printed after the program's
// prefix as a single error line.
constexpr char kUsage[] =
    "usage: ftdi-bench COMMAND DIR ..., COMMAND one of init, attach, detach, fault, show, record, handles, "
    "set-serial, history, stall, hub, pull, plug, play";

// Text that ParseNumber rejects ends the command by exception, before the bench call that would
// have used the number.
std::uint32_t NumberArgument(const std::string& text) {
    const std::optional<std::uint32_t> value = ParseNumber(text);
    if (!value) throw BenchError("not a number: " + text);
    return *value;
}

// The options of the form "--name value" after the fixed arguments.
std::map<std::string, std::string> Options(const std::vector<std::string>& args, std::size_t from,
                                           const std::vector<std::string>& known) {
    std::map<std::string, std::string> options;
    // Names and values alternate, so the loop moves two at a time: with `from` 2, args[2] is a
    // name and args[3] its value. A known name at the very end has no value and is refused like an
    // unknown one.
    for (std::size_t at = from; at < args.size(); at += 2) {
        if (std::find(known.begin(), known.end(), args[at]) == known.end() || at + 1 >= args.size()) {
            throw BenchError("unexpected argument: " + args[at]);
        }
        // A repeated option overwrites the earlier value, so the last one counts.
        options[args[at]] = args[at + 1];
    }
    return options;
}

// The count includes the command and the folder: 3 means one argument after the folder.
void ExpectArguments(const std::vector<std::string>& args, std::size_t count) {
    if (args.size() != count) throw BenchError(kUsage);
}

int Attach(Bench& bench, const std::vector<std::string>& args, std::ostream& out) {
    const auto options = Options(args, 2, {"--type", "--location", "--chip-id", "--eeprom-words"});
    // Options that are not given leave the defaults of DeviceSpec in place. All values are parsed
    // before bench.Attach runs, so a bad one attaches nothing.
    DeviceSpec spec;
    if (options.count("--type") != 0) {
        const std::optional<eeprom::ChipType> type = eeprom::ParseChipType(options.at("--type"));
        if (!type) throw BenchError("unknown chip type: " + options.at("--type"));
        spec.type = *type;
    }
    if (options.count("--location") != 0) spec.location = NumberArgument(options.at("--location"));
    if (options.count("--chip-id") != 0) spec.chipId = NumberArgument(options.at("--chip-id"));
    if (options.count("--eeprom-words") != 0) spec.eepromWords = NumberArgument(options.at("--eeprom-words"));
    out << bench.Attach(spec) << "\n";
    return 0;
}

// fault DIR TARGET [ENTRYPOINT] STATUS|clear [--once]
int Fault(Bench& bench, const std::vector<std::string>& args) {
    // The shortest form, `fault DIR list STATUS`, has four arguments, and this also makes args[3]
    // valid below. The longer forms are checked again once the position of the status is known.
    if (args.size() < 4) throw BenchError(kUsage);
    const std::string& target = args[2];
    const bool listShorthand = target == "list";
    const std::string entryPoint = listShorthand ? "FT_ListDevices" : args[3];
    // The shorthand leaves out the entry point, which moves the status one place to the left.
    const std::size_t statusAt = listShorthand ? 3 : 4;
    if (args.size() <= statusAt) throw BenchError(kUsage);
    const bool clear = args[statusAt] == "clear";
    // For `fault DIR 0 FT_EE_Program 4 --once` there are six arguments and statusAt is 4, so
    // `once` holds and the next test expects 4 + 1 + 1. With `clear` it stays false, so `clear
    // --once` fails that test, as does any other trailing word.
    const bool once = args.size() == statusAt + 2 && args[statusAt + 1] == "--once" && !clear;
    if (args.size() != statusAt + 1 + (once ? 1 : 0)) throw BenchError(kUsage);
    if (!IsEntryPointName(entryPoint)) throw BenchError("unknown entry point: " + entryPoint);

    if (listShorthand || target == "bench") {
        // Target and entry point must agree in scope: bench-wide entry points go with `bench` or
        // `list`, the others with a device index. The mirror test follows this block.
        if (!IsBenchWideEntryPoint(entryPoint))
            throw BenchError(entryPoint + " is an entry point of a device");
        if (clear) {
            bench.ClearBenchFault(entryPoint);
        } else {
            bench.SetBenchFault(entryPoint, NumberArgument(args[statusAt]), once);
        }
        return 0;
    }
    if (IsBenchWideEntryPoint(entryPoint)) throw BenchError(entryPoint + " is an entry point of the bench");
    // The target is an index in the current device list; DeviceAt turns it into the Device that
    // the fault calls take.
    const Device device = bench.DeviceAt(NumberArgument(target));
    if (clear) {
        bench.ClearDeviceFault(device, entryPoint);
    } else {
        bench.SetDeviceFault(device, entryPoint, NumberArgument(args[statusAt]), once);
    }
    return 0;
}

// The device as `ftdi-bench show` prints it: the FT232R layout's images
// with their CBUS pins, the shared layout's with the EEPROM's size in words
// (a 93C66 shows 128: FTDI's chips use no more of it).
int Show(Bench& bench, const Device& device, std::ostream& out) {
    const eeprom::ChipFamily& family = eeprom::Family(device.type);
    out << "Type: " << eeprom::ChipTypeName(device.type) << "\n";
    out << "Location: " << HexText(device.location, 8) << "\n";
    if (device.type == eeprom::ChipType::FT232R) out << "ChipId: " << HexText(device.chipId, 8) << "\n";
    const eeprom::FamilyImage image = bench.ReadImageBytes(device);
    const bool sharedLayout = family.layout == eeprom::ImageLayout::Shared;
    // The image is held in bytes, two to a word, so 256 bytes print as 128.
    if (sharedLayout) out << "EepromWords: " << image.size() / 2 << "\n";
    const eeprom::DecodedImage decoded = eeprom::DecodeChipImage(family, image);
    // The blank state covers two cases, told apart by size: an image without bytes means no EEPROM
    // is fitted. Neither this nor an unreadable image is an error of the command, so both return
    // 0.
    if (decoded.state == eeprom::ImageState::Blank) {
        out << (image.empty() ? "Image: none fitted\n" : "Image: blank\n");
        return 0;
    }
    if (decoded.state == eeprom::ImageState::Unreadable) {
        out << "Image: unreadable\n";
        return 0;
    }
    const eeprom::EepromContents& c = decoded.contents;
    out << "VendorId: " << HexText(c.vendorId, 4) << "\n"
        << "ProductId: " << HexText(c.productId, 4) << "\n"
        << "Manufacturer: " << QuotedText(c.manufacturer) << "\n"
        << "Description: " << QuotedText(c.description) << "\n"
        << "SerialNumber: " << QuotedText(c.serialNumber) << "\n"
        << "MaxPower: " << c.maxPowerMilliamps << "\n"
        << "SelfPowered: " << c.selfPowered << "\n"
        << "RemoteWakeup: " << c.remoteWakeup << "\n"
        << "PullDownEnable: " << c.pullDownsInSuspend << "\n"
        << "SerNumEnable: " << c.serialNumberEnabled << "\n";
    if (!sharedLayout) {
        // Converting to int makes the stream print a pin's function as a number, even where it is
        // stored in a byte-sized type that would print as a character.
        for (std::size_t pin = 0; pin < c.cbus.size(); ++pin)
            out << "Cbus" << pin << ": " << int{c.cbus[pin]} << "\n";
    }
    DWORD userArea = 0;
    // The size comes back through userArea and is meaningful only with FT_OK; for any other status
    // a text is printed in its place.
    if (eeprom::FamilyUserAreaSize(family, image.size(), c, eeprom::kUsualManufacturerIdLength, userArea) ==
        FT_OK) {
        out << "UserAreaSize: " << userArea << "\n";
    } else {
        out << "UserAreaSize: not published\n";
    }
    // A bad checksum does not hold back the fields above; it is only reported after them.
    out << "Checksum: " << (decoded.checksumOk ? "ok" : "bad") << "\n";
    return 0;
}

// hub DIR [--write-us-per-word N] [--after-program live|stay|reenumerate]
// [--gone-ms N]: changes the given settings and prints them all.
int Hub(Bench& bench, const std::vector<std::string>& args, std::ostream& out) {
    const auto options = Options(args, 2, {"--write-us-per-word", "--after-program", "--gone-ms"});
    // Checked first, so a wrong path fails before any settings are read or written.
    if (!FolderExists(bench.Folder())) throw BenchError("no bench folder " + bench.Folder());
    // Starting from the stored settings keeps the values of the options that are not given.
    HubSettings settings = ReadHubSettings(bench);
    if (options.count("--write-us-per-word") != 0)
        settings.writeMicrosPerWord = NumberArgument(options.at("--write-us-per-word"));
    if (options.count("--gone-ms") != 0) settings.goneMillis = NumberArgument(options.at("--gone-ms"));
    if (options.count("--after-program") != 0) {
        const std::optional<AfterProgram> after = ParseAfterProgram(options.at("--after-program"));
        if (!after) throw BenchError("--after-program takes live, stay or reenumerate");
        settings.afterProgram = *after;
    }
    // Without options the command only prints. The write comes after all parsing, so a bad value
    // changes nothing.
    if (!options.empty()) WriteHubSettings(bench, settings);
    out << FormatHubSettings(settings);
    return 0;
}

int Run(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 2) throw BenchError(kUsage);
    const std::string& command = args[0];
    // Every command has its folder in this place, which is why the size is tested before the
    // command word is looked at.
    Bench bench(args[1]);
    if (command == "init") {
        ExpectArguments(args, 2);
        bench.Init();
        return 0;
    }
    if (command == "attach") return Attach(bench, args, out);
    if (command == "fault") return Fault(bench, args);
    if (command == "handles") {
        ExpectArguments(args, 2);
        bench.Devices();  // a bad bench is reported, not counted
        out << bench.OpenHandleCount() << "\n";
        return 0;
    }
    if (command == "detach") {
        ExpectArguments(args, 3);
        bench.Detach(NumberArgument(args[2]));
        return 0;
    }
    if (command == "show") {
        ExpectArguments(args, 3);
        return Show(bench, bench.DeviceAt(NumberArgument(args[2])), out);
    }
    if (command == "record") {
        ExpectArguments(args, 3);
        const std::optional<ProgramRecord> record = bench.LastRecord(bench.DeviceAt(NumberArgument(args[2])));
        // Having no record is an error with exit status 2, so a caller can tell it from a printed
        // record.
        if (!record) throw BenchError("device " + args[2] + " has received no programming record");
        out << FormatRecord(*record);
        return 0;
    }
    if (command == "history") {
        ExpectArguments(args, 2);
        for (const HistoryEntry& entry : ReadHistory(bench))
            out << entry.deviceId << " " << entry.serialNumber << "\n";
        return 0;
    }
    if (command == "stall") {
        ExpectArguments(args, 4);
        SetStall(bench, bench.DeviceAt(NumberArgument(args[2])), args[3]);
        return 0;
    }
    if (command == "hub") return Hub(bench, args, out);
    if (command == "pull") {
        ExpectArguments(args, 3);
        out << bench.Pull(NumberArgument(args[2])) << "\n";
        return 0;
    }
    if (command == "plug") {
        // A minimum rather than an exact count, because options may follow the index.
        if (args.size() < 3) throw BenchError(kUsage);
        const auto options = Options(args, 3, {"--location"});
        // Stays empty without --location, so PlugBack can tell "no location given" from an
        // explicit location 0.
        std::optional<DWORD> location;
        if (options.count("--location") != 0) location = NumberArgument(options.at("--location"));
        out << bench.PlugBack(NumberArgument(args[2]), location) << "\n";
        return 0;
    }
    if (command == "play") {
        ExpectArguments(args, 3);
        std::string script;
        // The whole script is in memory before the first step is played, so an unreadable file
        // leaves the bench as it was.
        if (!ReadWholeFile(args[2], script)) throw BenchError("cannot read " + args[2]);
        PlayHubScript(bench, script, out);
        return 0;
    }
    if (command == "set-serial") {
        ExpectArguments(args, 4);
        bench.SetSerialNumber(bench.DeviceAt(NumberArgument(args[2])), args[3]);
        return 0;
    }
    throw BenchError(kUsage);
}

}  // namespace

int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Catching std::exception covers BenchError and the standard library's own errors alike.
    // Output written before the failure stays in `out`, so callers must go by the exit status.
    try {
        return Run(args, out);
    } catch (const std::exception& error) {
        err << "ftdi-bench: " << error.what() << "\n";
        return 2;
    }
}

}  // namespace ftdi_bench
