/*
 * Turns each bench operation into reads and replacements of small files under one folder; the
 * object itself holds only the folder's path. A change to the device list, the shelf or the fault
 * file takes the lock, reads the file, edits it in memory and writes it whole, so that no other
 * process's change is lost in between. Plain reads go without the lock, which is why the order of
 * writes matters. Once a device is attached, its image passes through ReadImageBytes and
 * WriteImageBytes, which check its size against the family. Open handles are files named by
 * process and token, and count only while that process lives.
 */
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "bench_files.h"
#include "eeprom/chip_image.h"
#include "entry_points.h"

namespace ftdi_bench {
namespace {

constexpr DWORD kFirstDefaultLocation = 0x1000;
constexpr DWORD kFirstDefaultChipId = 0xC0DE0000;

// The modulo keeps the number at six digits, so the text fits the buffer: id 42 gives "BN000042".
// Ids a million apart share a serial number.
std::string FactorySerialNumber(unsigned id) {
    char text[16];
    std::snprintf(text, sizeof text, "BN%06u", id % 1000000);
    return text;
}

std::string HandleEntryName(long pid, std::uintptr_t token) {
    return std::to_string(pid) + "." + std::to_string(token);
}

// The pid of a handle entry name "<pid>.<token>", or 0 for any other name
// (temporary files of an entry being written included).
long HandleEntryPid(const std::string& name) {
    // The split is at the first dot: "812.94" gives 812, while "812.94.tmp" leaves "94.tmp" behind
    // it and gives 0. Callers skip 0, so such a file is neither counted nor removed.
    const std::size_t dot = name.find('.');
    const auto allDigits = [](const std::string& text) {
        return !text.empty() && text.size() <= 18 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dot == std::string::npos || !allDigits(name.substr(0, dot)) || !allDigits(name.substr(dot + 1)))
        return 0;
    return std::stol(name.substr(0, dot));
}

// The bytes of an image of an EEPROM of `words` words: the codec reads no
// more than 128 words (FTDI's chips use no more of a 93C66).
std::size_t ImageBytesOf(unsigned words) {
    // 64 words make 128 bytes and 128 words 256; 256 words would make 512 and are cut to 256, so a
    // 93C56 and a 93C66 have images of one size.
    return std::min<std::size_t>(2 * std::size_t{words}, 256);
}

// True when a device of `family` may have an image of `bytes`: the row's
// own size, or for an external EEPROM of the shared layout none fitted (0)
// or a 93C56 or 93C66 (256).
bool FamilyHoldsImageOf(const eeprom::ChipFamily& family, std::size_t bytes) {
    if (bytes == ImageBytesOf(family.words)) return true;
    return family.storage == eeprom::Storage::External && family.layout == eeprom::ImageLayout::Shared &&
           (bytes == 0 || bytes == 256);
}

// The three strings share one capacity, so WriteContents needs their sum: 4, 10 and 8 characters
// take 22.
std::size_t CharactersOf(const eeprom::EepromContents& c) {
    return c.manufacturer.size() + c.description.size() + c.serialNumber.size();
}

}  // namespace

Bench::Bench(std::string folder) : folder_(std::move(folder)) {}

std::optional<Bench> Bench::FromEnvironment() {
    const char* folder = std::getenv("FTDI_BENCH");
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return Bench(folder);
}

std::string Bench::PathOf(const std::string& name) const {
    return folder_ + "/" + name;
}

std::string Bench::ImagePath(const Device& device) const {
    return PathOf("device-" + std::to_string(device.id) + ".eeprom");
}

std::string Bench::RecordPath(const Device& device) const {
    return PathOf("device-" + std::to_string(device.id) + ".record");
}

std::string Bench::HandlesFolder() const {
    return PathOf("handles");
}

void Bench::Init() {
    // The folder comes first because the lock file lies in it. The check for a device list waits
    // for the lock, so that of two processes making the same bench only one succeeds.
    CreateFolders(folder_);
    FileLock lock(PathOf("lock"));
    std::string existing;
    if (ReadWholeFile(PathOf("devices"), existing)) throw BenchError(folder_ + " is a bench already");
    WriteFileAtomically(PathOf("devices"), FormatManifest(Manifest{}));
}

// No list gives nullopt, which the changing methods take as an empty Manifest; a malformed one
// throws, so that it is not overwritten as if empty. The parser sees only the text, so the path is
// added to its message here.
std::optional<Manifest> Bench::ReadManifest() const {
    std::string text;
    if (!ReadWholeFile(PathOf("devices"), text)) return std::nullopt;
    try {
        return ParseManifest(text);
    } catch (const BenchError& error) {
        throw BenchError(PathOf("devices") + ": " + error.what());
    }
}

std::vector<Fault> Bench::ReadFaults() const {
    std::string text;
    if (!ReadWholeFile(PathOf("faults"), text)) return {};
    try {
        return ParseFaults(text);
    } catch (const BenchError& error) {
        throw BenchError(PathOf("faults") + ": " + error.what());
    }
}

std::vector<Device> Bench::Devices() const {
    const std::optional<Manifest> manifest = ReadManifest();
    if (!manifest) return {};
    ReadFaults();  // a malformed fault file makes the bench malformed
    // The bytes are dropped: the read is there for its throw. One bad image thus makes DeviceAt
    // and FindDevice fail for the other devices too, while Detach and Pull read no image and can
    // still take the device off.
    for (const Device& device : manifest->devices) ReadImageBytes(device);
    return manifest->devices;
}

Device Bench::DeviceAt(unsigned index) const {
    const std::vector<Device> devices = Devices();
    if (index >= devices.size()) throw BenchError("no device " + std::to_string(index) + " on " + folder_);
    return devices[index];
}

// An index shifts down when an earlier device leaves, an id does not, so code that keeps a device
// over several calls has to find it by id. A pulled board gives nullopt as well.
std::optional<Device> Bench::FindDevice(unsigned id) const {
    for (const Device& device : Devices()) {
        if (device.id == id) return device;
    }
    return std::nullopt;
}

unsigned Bench::Attach(const DeviceSpec& spec) {
    // Attach makes no folder, but takes an existing one without a device list as an empty bench.
    if (!FolderExists(folder_)) throw BenchError("no bench folder " + folder_);
    if (spec.chipId && spec.type != eeprom::ChipType::FT232R)
        throw BenchError("only an FT232R has a chip ID");
    const eeprom::ChipFamily& family = eeprom::Family(spec.type);
    const unsigned eepromWords = spec.eepromWords.value_or(family.words);
    // The count is checked by itself because the byte size would let odd ones through: 200 words
    // are cut to 256 bytes and would pass for a 93C66. The family test then refuses, say, 64 words
    // (128 bytes) where the family's own size is 128 words.
    if ((eepromWords != 0 && eepromWords != 64 && eepromWords != 128 && eepromWords != 256) ||
        !FamilyHoldsImageOf(family, ImageBytesOf(eepromWords))) {
        throw BenchError(std::string("an ") + family.name + " cannot have an EEPROM of " +
                         std::to_string(eepromWords) + " words");
    }
    FileLock lock(PathOf("lock"));
    Manifest manifest = ReadManifest().value_or(Manifest{});
    std::set<DWORD> locations;
    for (const Device& device : manifest.devices) locations.insert(device.location);

    Device device;
    device.id = manifest.nextId;
    device.type = spec.type;
    // Only a location asked for can clash; a default steps up to a free one: id 3 with 0x1003
    // taken gets 0x1004. Pulled boards are not in the set, so their old locations count as free.
    if (spec.location) {
        if (locations.count(*spec.location) != 0) throw BenchError("location in use");
        device.location = *spec.location;
    } else {
        device.location = kFirstDefaultLocation + device.id;
        while (locations.count(device.location) != 0) ++device.location;
    }
    if (spec.type == eeprom::ChipType::FT232R)
        device.chipId = spec.chipId.value_or(kFirstDefaultChipId + device.id);

    const eeprom::FamilyImage image =
        eeprom::NewChipImage(device.type, FactorySerialNumber(device.id), eepromWords);
    // The image is written before the list names the device, since readers take no lock: the other
    // way round, Devices() could meet a device without an image and throw. If the list is then not
    // written, nextId stands and the next Attach replaces this image.
    WriteFileAtomically(ImagePath(device), std::string(image.begin(), image.end()));
    manifest.devices.push_back(device);
    // Detach and Pull leave nextId alone, so a new device does not get the id of one that left,
    // nor the handle entries still open under it.
    manifest.nextId = device.id + 1;
    WriteFileAtomically(PathOf("devices"), FormatManifest(manifest));
    return static_cast<unsigned>(manifest.devices.size() - 1);
}

void Bench::Detach(unsigned index) {
    FileLock lock(PathOf("lock"));
    Manifest manifest = ReadManifest().value_or(Manifest{});
    if (index >= manifest.devices.size())
        throw BenchError("no device " + std::to_string(index) + " on " + folder_);
    const Device device = manifest.devices[index];
    manifest.devices.erase(manifest.devices.begin() + index);
    WriteFileAtomically(PathOf("devices"), FormatManifest(manifest));

    std::vector<Fault> faults = ReadFaults();
    // Bench-wide faults stay: their empty deviceId equals no id.
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [&](const Fault& fault) { return fault.deviceId == device.id; }),
                 faults.end());
    WriteFileAtomically(PathOf("faults"), FormatFaults(faults));
    RemoveFile(ImagePath(device));
    RemoveFile(RecordPath(device));
}

unsigned Bench::Pull(unsigned index) {
    FileLock lock(PathOf("lock"));
    Manifest manifest = ReadManifest().value_or(Manifest{});
    if (index >= manifest.devices.size())
        throw BenchError("no device " + std::to_string(index) + " on " + folder_);
    const Device device = manifest.devices[index];
    Manifest shelf = ReadShelf();
    shelf.devices.push_back(device);
    shelf.nextId = std::max(shelf.nextId, device.id + 1);
    // The shelf is written before the list, so that a stop in between leaves the board in both
    // files rather than in neither; PlugBack writes the list first for the same result.
    WriteFileAtomically(PathOf("pulled"), FormatManifest(shelf));
    manifest.devices.erase(manifest.devices.begin() + index);
    WriteFileAtomically(PathOf("devices"), FormatManifest(manifest));
    // Image, record and faults stay where they are, under the board's id, and apply again after
    // PlugBack without a file being moved.
    RemoveFile(PathOf("device-" + std::to_string(device.id) + ".usb"));
    return device.id;
}

unsigned Bench::PlugBack(unsigned id, const std::optional<DWORD>& location) {
    FileLock lock(PathOf("lock"));
    Manifest shelf = ReadShelf();
    const auto pulled =
        std::find_if(shelf.devices.begin(), shelf.devices.end(), [&](const Device& d) { return d.id == id; });
    if (pulled == shelf.devices.end()) throw BenchError("no pulled board " + std::to_string(id));
    Device device = *pulled;
    if (location) device.location = *location;
    Manifest manifest = ReadManifest().value_or(Manifest{});
    // The board's old location may have gone to another device meanwhile; the caller must then
    // give a free one. Nothing is written yet when this throws, so the board stays on the shelf.
    for (const Device& attached : manifest.devices) {
        if (attached.location == device.location) throw BenchError("location in use");
    }
    manifest.devices.push_back(device);
    shelf.devices.erase(pulled);
    WriteFileAtomically(PathOf("devices"), FormatManifest(manifest));
    WriteFileAtomically(PathOf("pulled"), FormatManifest(shelf));
    return static_cast<unsigned>(manifest.devices.size() - 1);
}

bool Bench::IsPulled(unsigned id) const {
    const Manifest shelf = ReadShelf();
    return std::any_of(shelf.devices.begin(), shelf.devices.end(),
                       [&](const Device& d) { return d.id == id; });
}

Manifest Bench::ReadShelf() const {
    std::string text;
    if (!ReadWholeFile(PathOf("pulled"), text)) return Manifest{};
    try {
        return ParseManifest(text, false);
    } catch (const BenchError& error) {
        throw BenchError(PathOf("pulled") + ": " + error.what());
    }
}

void Bench::ChangeFaults(const std::optional<unsigned>& deviceId, const std::string& entryPoint,
                         const std::optional<Fault>& replacement) {
    FileLock lock(PathOf("lock"));
    std::vector<Fault> faults = ReadFaults();
    // Dropping every match before adding keeps one fault at most per device and entry point;
    // without a replacement it is the whole of clearing. A nullopt deviceId equals only nullopt,
    // so bench-wide faults and device faults do not touch each other.
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [&](const Fault& fault) {
                                    return fault.deviceId == deviceId && fault.entryPoint == entryPoint;
                                }),
                 faults.end());
    if (replacement) faults.push_back(*replacement);
    WriteFileAtomically(PathOf("faults"), FormatFaults(faults));
}

void Bench::SetDeviceFault(const Device& device, const std::string& entryPoint, FT_STATUS status, bool once) {
    if (!IsEntryPointName(entryPoint) || IsBenchWideEntryPoint(entryPoint)) {
        throw BenchError(entryPoint + " is not an entry point of a device");
    }
    ChangeFaults(device.id, entryPoint, Fault{device.id, entryPoint, status, once});
}

void Bench::ClearDeviceFault(const Device& device, const std::string& entryPoint) {
    ChangeFaults(device.id, entryPoint, std::nullopt);
}

void Bench::SetBenchFault(const std::string& entryPoint, FT_STATUS status, bool once) {
    if (!IsBenchWideEntryPoint(entryPoint))
        throw BenchError(entryPoint + " is not an entry point of the bench");
    ChangeFaults(std::nullopt, entryPoint, Fault{std::nullopt, entryPoint, status, once});
}

void Bench::ClearBenchFault(const std::string& entryPoint) {
    ChangeFaults(std::nullopt, entryPoint, std::nullopt);
}

std::optional<FT_STATUS> Bench::TakeFault(const std::optional<unsigned>& deviceId,
                                          const std::string& entryPoint) {
    auto matches = [&](const Fault& fault) {
        return fault.deviceId == deviceId && fault.entryPoint == entryPoint;
    };
    {
        // Most calls find no fault; they need no lock.
        const std::vector<Fault> faults = ReadFaults();
        const auto fault = std::find_if(faults.begin(), faults.end(), matches);
        if (fault == faults.end()) return std::nullopt;
        // A lasting fault needs no write. A once-fault must be taken under the lock, or two
        // processes could both read it and both fail their call.
        if (!fault->once) return fault->status;
    }
    FileLock lock(PathOf("lock"));
    std::vector<Fault> faults = ReadFaults();
    // Looked up afresh, as the first copy may be out of date: a lasting fault may have replaced
    // the once-fault, and is then returned but left in place.
    const auto fault = std::find_if(faults.begin(), faults.end(), matches);
    if (fault == faults.end()) return std::nullopt;  // another process used it up meanwhile
    const FT_STATUS status = fault->status;
    if (fault->once) {
        faults.erase(fault);
        WriteFileAtomically(PathOf("faults"), FormatFaults(faults));
    }
    return status;
}

std::optional<FT_STATUS> Bench::TakeDeviceFault(const Device& device, const std::string& entryPoint) {
    return TakeFault(device.id, entryPoint);
}

std::optional<FT_STATUS> Bench::TakeBenchFault(const std::string& entryPoint) {
    return TakeFault(std::nullopt, entryPoint);
}

eeprom::FamilyImage Bench::ReadImageBytes(const Device& device) const {
    std::string bytes;
    if (!ReadWholeFile(ImagePath(device), bytes)) throw BenchError("cannot read " + ImagePath(device));
    // 0 bytes pass for a family whose external EEPROM may be unfitted, so callers must expect an
    // empty image; ReadImage and WriteContents refuse it.
    if (!FamilyHoldsImageOf(eeprom::Family(device.type), bytes.size())) {
        throw BenchError(ImagePath(device) + " has " + std::to_string(bytes.size()) + " bytes, not an " +
                         ChipTypeName(device.type) + "'s image");
    }
    return eeprom::FamilyImage(bytes.begin(), bytes.end());
}

void Bench::WriteImageBytes(const Device& device, const eeprom::FamilyImage& image) {
    if (!FamilyHoldsImageOf(eeprom::Family(device.type), image.size())) {
        throw BenchError("an " + std::string(ChipTypeName(device.type)) + " holds no image of " +
                         std::to_string(image.size()) + " bytes");
    }
    WriteFileAtomically(ImagePath(device), std::string(image.begin(), image.end()));
}

eeprom::EepromImage Bench::ReadImage(const Device& device) const {
    const eeprom::FamilyImage bytes = ReadImageBytes(device);
    // The target has a fixed size: the copy would run past its end with 256 bytes.
    if (bytes.size() != eeprom::kImageSize) throw BenchError(ImagePath(device) + " is not 128 bytes");
    eeprom::EepromImage image;
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

void Bench::WriteImage(const Device& device, const eeprom::EepromImage& image) {
    WriteImageBytes(device, eeprom::FamilyImage(image.begin(), image.end()));
}

eeprom::EepromContents Bench::ReadContents(const Device& device) const {
    const eeprom::DecodedImage decoded =
        eeprom::DecodeChipImage(eeprom::Family(device.type), ReadImageBytes(device));
    if (decoded.state != eeprom::ImageState::Programmed) {
        throw BenchError(ImagePath(device) +
                         (decoded.state == eeprom::ImageState::Blank ? " is blank" : " is unreadable"));
    }
    return decoded.contents;
}

void Bench::WriteContents(const Device& device, const eeprom::EepromContents& contents) {
    const eeprom::ChipFamily& family = eeprom::Family(device.type);
    const eeprom::FamilyImage current = ReadImageBytes(device);
    if (current.empty()) throw BenchError(ImagePath(device) + ": no EEPROM is fitted");
    // The capacity is that of the EEPROM fitted, by its image's size, not of the family's default
    // one.
    if (CharactersOf(contents) > eeprom::StringCapacity(family, current.size()))
        throw BenchError("the strings do not fit the EEPROM");
    WriteImageBytes(device, eeprom::ProgramChipImage(family, current, contents));
}

void Bench::SetSerialNumber(const Device& device, const std::string& serialNumber) {
    // The lock is taken here because ReadContents and WriteContents take none. A blank image
    // throws before anything is written.
    FileLock lock(PathOf("lock"));
    eeprom::EepromContents contents = ReadContents(device);
    contents.serialNumber = serialNumber;
    WriteContents(device, contents);
}

std::optional<ProgramRecord> Bench::LastRecord(const Device& device) const {
    std::string bytes;
    if (!ReadWholeFile(RecordPath(device), bytes)) return std::nullopt;
    std::optional<ProgramRecord> record = ParseRecord(bytes);
    if (!record) throw BenchError(RecordPath(device) + " is not a programming record");
    return record;
}

void Bench::StoreRecord(const Device& device, const ProgramRecord& record) {
    WriteFileAtomically(RecordPath(device), SerializeRecord(record));
}

std::vector<std::string> Bench::LiveHandleEntries() const {
    std::vector<std::string> live;
    for (const std::string& name : FolderEntries(HandlesFolder())) {
        const long pid = HandleEntryPid(name);
        // A process that died without closing leaves its entry behind; this test keeps it from
        // counting. The file is not removed here, in a query without the lock, but in
        // RegisterOpenHandle.
        if (pid != 0 && ProcessIsAlive(pid)) live.push_back(name);
    }
    return live;
}

bool Bench::IsOpen(const Device& device) const {
    for (const std::string& name : LiveHandleEntries()) {
        std::string holder;
        // An entry that cannot be read, say because its handle was closed after the listing, is
        // passed over.
        if (ReadWholeFile(HandlesFolder() + "/" + name, holder) && holder == std::to_string(device.id))
            return true;
    }
    return false;
}

bool Bench::RegisterOpenHandle(const Device& device, std::uintptr_t token) {
    CreateFolders(HandlesFolder());
    FileLock lock(PathOf("lock"));
    for (const std::string& name : FolderEntries(HandlesFolder())) {
        const long pid = HandleEntryPid(name);
        if (pid != 0 && !ProcessIsAlive(pid)) RemoveFile(HandlesFolder() + "/" + name);
    }
    // Test and entry share one lock, so two processes cannot both find the device free.
    if (IsOpen(device)) return false;
    WriteFileAtomically(HandlesFolder() + "/" + HandleEntryName(CurrentProcessId(), token),
                        std::to_string(device.id));
    return true;
}

void Bench::UnregisterHandle(std::uintptr_t token) {
    // Needs no lock: the name holds this process's pid, so no other process's entry can go.
    RemoveFile(HandlesFolder() + "/" + HandleEntryName(CurrentProcessId(), token));
}

// Devices are not looked at, so a handle still open on a detached or pulled one counts too.
unsigned Bench::OpenHandleCount() const {
    return static_cast<unsigned>(LiveHandleEntries().size());
}

}  // namespace ftdi_bench
