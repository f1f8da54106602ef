// Our own declarations of the FTDI D2XX driver library's types, constants and
// entry-point signatures, written from FTDI's published programmer's guide.
// No vendor header is used: the tool binds the library by name at run time,
// and the simulated bench implements the same signatures.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define WINAPI __stdcall
#elif !defined(WINAPI)
#define WINAPI
#endif

#if defined(_WIN32)
// Windows' own spelling of the 32-bit types (unsigned long is 32 bits
// there), so that this header and windows.h can meet in one file.
using DWORD = unsigned long;
using ULONG = unsigned long;
#else
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
#endif
static_assert(sizeof(DWORD) == 4 && sizeof(ULONG) == 4, "D2XX's DWORD and ULONG are 32 bits");
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;
using BOOL = int;

using FT_HANDLE = void*;
using FT_STATUS = std::uint32_t;
using FT_DEVICE = std::uint32_t;

// Status values from 0 (FT_OK) up, one X(name) each, in value order; the
// tool's messages name them (FtStatusName).
#define KALVANE_D2XX_STATUSES(X)      \
    X(FT_OK)                          \
    X(FT_INVALID_HANDLE)              \
    X(FT_DEVICE_NOT_FOUND)            \
    X(FT_DEVICE_NOT_OPENED)           \
    X(FT_IO_ERROR)                    \
    X(FT_INSUFFICIENT_RESOURCES)      \
    X(FT_INVALID_PARAMETER)           \
    X(FT_INVALID_BAUD_RATE)           \
    X(FT_DEVICE_NOT_OPENED_FOR_ERASE) \
    X(FT_DEVICE_NOT_OPENED_FOR_WRITE) \
    X(FT_FAILED_TO_WRITE_DEVICE)      \
    X(FT_EEPROM_READ_FAILED)          \
    X(FT_EEPROM_WRITE_FAILED)         \
    X(FT_EEPROM_ERASE_FAILED)         \
    X(FT_EEPROM_NOT_PRESENT)          \
    X(FT_EEPROM_NOT_PROGRAMMED)       \
    X(FT_INVALID_ARGS)                \
    X(FT_NOT_SUPPORTED)               \
    X(FT_OTHER_ERROR)

#define KALVANE_D2XX_STATUS_ENUMERATOR(name) name,
enum : FT_STATUS {
    KALVANE_D2XX_STATUSES(KALVANE_D2XX_STATUS_ENUMERATOR)
    // A later status, which the tool's messages do not name.
    FT_DEVICE_LIST_NOT_READY,
};
#undef KALVANE_D2XX_STATUS_ENUMERATOR
static_assert(FT_OTHER_ERROR == 18 && FT_DEVICE_LIST_NOT_READY == 19, "published status values");

// FT_OpenEx flags.
enum : DWORD {
    FT_OPEN_BY_SERIAL_NUMBER = 1,
    FT_OPEN_BY_DESCRIPTION = 2,
    FT_OPEN_BY_LOCATION = 4,
};

// FT_ListDevices flags.
enum : DWORD {
    FT_LIST_NUMBER_ONLY = 0x80000000u,
    FT_LIST_BY_INDEX = 0x40000000u,
    FT_LIST_ALL = 0x20000000u,
};

// Device types reported by FT_GetDeviceInfo and the device-info list.
enum : FT_DEVICE {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_100AX = 2,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5,
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8,
    FT_DEVICE_X_SERIES = 9,
};

// Functions of the FT232R's CBUS pins (FT_PROGRAM_DATA::Cbus0 to Cbus4).
enum : UCHAR {
    FT_232R_CBUS_TXDEN = 0x00,
    FT_232R_CBUS_PWRON = 0x01,
    FT_232R_CBUS_RXLED = 0x02,
    FT_232R_CBUS_TXLED = 0x03,
    FT_232R_CBUS_TXRXLED = 0x04,
    FT_232R_CBUS_SLEEP = 0x05,
    FT_232R_CBUS_CLK48 = 0x06,
    FT_232R_CBUS_CLK24 = 0x07,
    FT_232R_CBUS_CLK12 = 0x08,
    FT_232R_CBUS_CLK6 = 0x09,
    FT_232R_CBUS_IOMODE = 0x0A,
    FT_232R_CBUS_BITBANG_WR = 0x0B,
    FT_232R_CBUS_BITBANG_RD = 0x0C,
};

// EEPROM contents as FT_EE_Program takes them and FT_EE_Read returns them.
// Version 0 covers the fields up to USBVersion, 1 adds the FT2232C block,
// 2 the FT232R block, 3 the FT2232H, 4 the FT4232H and 5 the FT232H block.
struct FT_PROGRAM_DATA {
    DWORD Signature1;  // 0x00000000
    DWORD Signature2;  // 0xFFFFFFFF
    DWORD Version;
    WORD VendorId;
    WORD ProductId;
    char* Manufacturer;
    char* ManufacturerId;
    char* Description;
    char* SerialNumber;
    WORD MaxPower;  // milliamperes
    WORD PnP;
    WORD SelfPowered;
    WORD RemoteWakeup;
    // FT232B (Rev4)
    UCHAR Rev4;
    UCHAR IsoIn;
    UCHAR IsoOut;
    UCHAR PullDownEnable;
    UCHAR SerNumEnable;
    UCHAR USBVersionEnable;
    WORD USBVersion;
    // FT2232C (Rev5)
    UCHAR Rev5;
    UCHAR IsoInA;
    UCHAR IsoInB;
    UCHAR IsoOutA;
    UCHAR IsoOutB;
    UCHAR PullDownEnable5;
    UCHAR SerNumEnable5;
    UCHAR USBVersionEnable5;
    WORD USBVersion5;
    UCHAR AIsHighCurrent;
    UCHAR BIsHighCurrent;
    UCHAR IFAIsFifo;
    UCHAR IFAIsFifoTar;
    UCHAR IFAIsFastSer;
    UCHAR AIsVCP;
    UCHAR IFBIsFifo;
    UCHAR IFBIsFifoTar;
    UCHAR IFBIsFastSer;
    UCHAR BIsVCP;
    // FT232R
    UCHAR UseExtOsc;
    UCHAR HighDriveIOs;
    UCHAR EndPointSize;
    UCHAR PullDownEnableR;
    UCHAR SerNumEnableR;
    UCHAR InvertTXD;
    UCHAR InvertRXD;
    UCHAR InvertRTS;
    UCHAR InvertCTS;
    UCHAR InvertDTR;
    UCHAR InvertDSR;
    UCHAR InvertDCD;
    UCHAR InvertRI;
    UCHAR Cbus0;
    UCHAR Cbus1;
    UCHAR Cbus2;
    UCHAR Cbus3;
    UCHAR Cbus4;
    UCHAR RIsD2XX;
    // FT2232H
    UCHAR PullDownEnable7;
    UCHAR SerNumEnable7;
    UCHAR ALSlowSlew;
    UCHAR ALSchmittInput;
    UCHAR ALDriveCurrent;
    UCHAR AHSlowSlew;
    UCHAR AHSchmittInput;
    UCHAR AHDriveCurrent;
    UCHAR BLSlowSlew;
    UCHAR BLSchmittInput;
    UCHAR BLDriveCurrent;
    UCHAR BHSlowSlew;
    UCHAR BHSchmittInput;
    UCHAR BHDriveCurrent;
    UCHAR IFAIsFifo7;
    UCHAR IFAIsFifoTar7;
    UCHAR IFAIsFastSer7;
    UCHAR AIsVCP7;
    UCHAR IFBIsFifo7;
    UCHAR IFBIsFifoTar7;
    UCHAR IFBIsFastSer7;
    UCHAR BIsVCP7;
    UCHAR PowerSaveEnable;
    // FT4232H
    UCHAR PullDownEnable8;
    UCHAR SerNumEnable8;
    UCHAR ASlowSlew;
    UCHAR ASchmittInput;
    UCHAR ADriveCurrent;
    UCHAR BSlowSlew;
    UCHAR BSchmittInput;
    UCHAR BDriveCurrent;
    UCHAR CSlowSlew;
    UCHAR CSchmittInput;
    UCHAR CDriveCurrent;
    UCHAR DSlowSlew;
    UCHAR DSchmittInput;
    UCHAR DDriveCurrent;
    UCHAR ARIIsTXDEN;
    UCHAR BRIIsTXDEN;
    UCHAR CRIIsTXDEN;
    UCHAR DRIIsTXDEN;
    UCHAR AIsVCP8;
    UCHAR BIsVCP8;
    UCHAR CIsVCP8;
    UCHAR DIsVCP8;
    // FT232H
    UCHAR PullDownEnableH;
    UCHAR SerNumEnableH;
    UCHAR ACSlowSlewH;
    UCHAR ACSchmittInputH;
    UCHAR ACDriveCurrentH;
    UCHAR ADSlowSlewH;
    UCHAR ADSchmittInputH;
    UCHAR ADDriveCurrentH;
    UCHAR Cbus0H;
    UCHAR Cbus1H;
    UCHAR Cbus2H;
    UCHAR Cbus3H;
    UCHAR Cbus4H;
    UCHAR Cbus5H;
    UCHAR Cbus6H;
    UCHAR Cbus7H;
    UCHAR Cbus8H;
    UCHAR Cbus9H;
    UCHAR IsFifoH;
    UCHAR IsFifoTarH;
    UCHAR IsFastSerH;
    UCHAR IsFT1248H;
    UCHAR FT1248CpolH;
    UCHAR FT1248LsbH;
    UCHAR FT1248FlowControlH;
    UCHAR IsVCPH;
    UCHAR PowerSaveEnableH;
};

// One node of the device-info list (FT_CreateDeviceInfoList /
// FT_GetDeviceInfoList).
struct FT_DEVICE_LIST_INFO_NODE {
    ULONG Flags;
    ULONG Type;
    ULONG ID;
    DWORD LocId;
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle;
};

// The published layout, checked so that a drifting declaration does not
// compile.
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(FT_PROGRAM_DATA) == 176, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, Manufacturer) == 16, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, MaxPower) == 48, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, Rev4) == 56, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, UseExtOsc) == 84, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, RIsD2XX) == 102, "FT_PROGRAM_DATA layout");
static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 104, "FT_DEVICE_LIST_INFO_NODE layout");
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle) == 96, "FT_DEVICE_LIST_INFO_NODE layout");
#elif UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FT_PROGRAM_DATA) == 160, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, Manufacturer) == 16, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, MaxPower) == 32, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, Rev4) == 40, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, UseExtOsc) == 68, "FT_PROGRAM_DATA layout");
static_assert(offsetof(FT_PROGRAM_DATA, RIsD2XX) == 86, "FT_PROGRAM_DATA layout");
static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 100, "FT_DEVICE_LIST_INFO_NODE layout");
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle) == 96, "FT_DEVICE_LIST_INFO_NODE layout");
#endif

// Opaque structures of the Win32-style entry points. The tool never calls
// those entry points; only their pointer types are needed for the signatures.
struct FTCOMSTAT;
struct FTDCB;
struct FTTIMEOUTS;
struct FT_OVERLAPPED;
struct FT_SECURITY_ATTRIBUTES;

// Every D2XX entry point the driver unit resolves, in resolution order:
// X(name, result type, parameter list).
#define KALVANE_D2XX_ENTRY_POINTS(X)                                                                        \
    X(FT_Open, FT_STATUS, (int deviceNumber, FT_HANDLE* handle))                                            \
    X(FT_OpenEx, FT_STATUS, (void* arg1, DWORD flags, FT_HANDLE* handle))                                   \
    X(FT_ListDevices, FT_STATUS, (void* arg1, void* arg2, DWORD flags))                                     \
    X(FT_CreateDeviceInfoList, FT_STATUS, (DWORD * numDevs))                                                \
    X(FT_GetDeviceInfoList, FT_STATUS, (FT_DEVICE_LIST_INFO_NODE * dest, DWORD * numDevs))                  \
    X(FT_Close, FT_STATUS, (FT_HANDLE handle))                                                              \
    X(FT_Read, FT_STATUS, (FT_HANDLE handle, void* buffer, DWORD toRead, DWORD* returned))                  \
    X(FT_Write, FT_STATUS, (FT_HANDLE handle, void* buffer, DWORD toWrite, DWORD* written))                 \
    X(FT_IoCtl, FT_STATUS,                                                                                  \
      (FT_HANDLE handle, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,     \
       FT_OVERLAPPED* overlapped))                                                                          \
    X(FT_SetBaudRate, FT_STATUS, (FT_HANDLE handle, ULONG baudRate))                                        \
    X(FT_SetDivisor, FT_STATUS, (FT_HANDLE handle, USHORT divisor))                                         \
    X(FT_SetDataCharacteristics, FT_STATUS,                                                                 \
      (FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity))                                   \
    X(FT_SetFlowControl, FT_STATUS, (FT_HANDLE handle, USHORT flowControl, UCHAR xon, UCHAR xoff))          \
    X(FT_ResetDevice, FT_STATUS, (FT_HANDLE handle))                                                        \
    X(FT_SetDtr, FT_STATUS, (FT_HANDLE handle))                                                             \
    X(FT_ClrDtr, FT_STATUS, (FT_HANDLE handle))                                                             \
    X(FT_SetRts, FT_STATUS, (FT_HANDLE handle))                                                             \
    X(FT_ClrRts, FT_STATUS, (FT_HANDLE handle))                                                             \
    X(FT_GetModemStatus, FT_STATUS, (FT_HANDLE handle, ULONG * modemStatus))                                \
    X(FT_SetChars, FT_STATUS,                                                                               \
      (FT_HANDLE handle, UCHAR eventChar, UCHAR eventCharEnabled, UCHAR errorChar, UCHAR errorCharEnabled)) \
    X(FT_Purge, FT_STATUS, (FT_HANDLE handle, ULONG mask))                                                  \
    X(FT_SetTimeouts, FT_STATUS, (FT_HANDLE handle, ULONG readTimeout, ULONG writeTimeout))                 \
    X(FT_GetQueueStatus, FT_STATUS, (FT_HANDLE handle, DWORD * rxBytes))                                    \
    X(FT_SetEventNotification, FT_STATUS, (FT_HANDLE handle, DWORD mask, void* param))                      \
    X(FT_GetStatus, FT_STATUS, (FT_HANDLE handle, DWORD * rxBytes, DWORD * txBytes, DWORD * eventWord))     \
    X(FT_SetBreakOn, FT_STATUS, (FT_HANDLE handle))                                                         \
    X(FT_SetBreakOff, FT_STATUS, (FT_HANDLE handle))                                                        \
    X(FT_SetWaitMask, FT_STATUS, (FT_HANDLE handle, DWORD mask))                                            \
    X(FT_WaitOnMask, FT_STATUS, (FT_HANDLE handle, DWORD * mask))                                           \
    X(FT_GetEventStatus, FT_STATUS, (FT_HANDLE handle, DWORD * eventWord))                                  \
    X(FT_ReadEE, FT_STATUS, (FT_HANDLE handle, DWORD wordOffset, WORD * value))                             \
    X(FT_WriteEE, FT_STATUS, (FT_HANDLE handle, DWORD wordOffset, WORD value))                              \
    X(FT_EraseEE, FT_STATUS, (FT_HANDLE handle))                                                            \
    X(FT_EE_Program, FT_STATUS, (FT_HANDLE handle, FT_PROGRAM_DATA * data))                                 \
    X(FT_EE_Read, FT_STATUS, (FT_HANDLE handle, FT_PROGRAM_DATA * data))                                    \
    X(FT_EE_UASize, FT_STATUS, (FT_HANDLE handle, DWORD * size))                                            \
    X(FT_EE_UAWrite, FT_STATUS, (FT_HANDLE handle, UCHAR * data, DWORD length))                             \
    X(FT_EE_UARead, FT_STATUS, (FT_HANDLE handle, UCHAR * data, DWORD length, DWORD * bytesRead))           \
    X(FT_SetLatencyTimer, FT_STATUS, (FT_HANDLE handle, UCHAR latency))                                     \
    X(FT_GetLatencyTimer, FT_STATUS, (FT_HANDLE handle, UCHAR * latency))                                   \
    X(FT_SetBitMode, FT_STATUS, (FT_HANDLE handle, UCHAR mask, UCHAR enable))                               \
    X(FT_GetBitMode, FT_STATUS, (FT_HANDLE handle, UCHAR * mode))                                           \
    X(FT_SetUSBParameters, FT_STATUS, (FT_HANDLE handle, ULONG inTransferSize, ULONG outTransferSize))      \
    X(FT_GetDeviceInfo, FT_STATUS,                                                                          \
      (FT_HANDLE handle, FT_DEVICE * type, DWORD * id, char* serialNumber, char* description, void* dummy)) \
    X(FT_W32_CreateFile, FT_HANDLE,                                                                         \
      (const char* name, DWORD access, DWORD shareMode, FT_SECURITY_ATTRIBUTES* security, DWORD create,     \
       DWORD attrsAndFlags, void* templateFile))                                                            \
    X(FT_W32_CloseHandle, BOOL, (FT_HANDLE handle))                                                         \
    X(FT_W32_ReadFile, BOOL,                                                                                \
      (FT_HANDLE handle, void* buffer, DWORD size, DWORD* returned, FT_OVERLAPPED* overlapped))             \
    X(FT_W32_WriteFile, BOOL,                                                                               \
      (FT_HANDLE handle, void* buffer, DWORD size, DWORD* written, FT_OVERLAPPED* overlapped))              \
    X(FT_W32_GetLastError, DWORD, (FT_HANDLE handle))                                                       \
    X(FT_W32_GetOverlappedResult, BOOL,                                                                     \
      (FT_HANDLE handle, FT_OVERLAPPED * overlapped, DWORD * transferred, BOOL wait))                       \
    X(FT_W32_ClearCommBreak, BOOL, (FT_HANDLE handle))                                                      \
    X(FT_W32_ClearCommError, BOOL, (FT_HANDLE handle, DWORD * errors, FTCOMSTAT * comstat))                 \
    X(FT_W32_EscapeCommFunction, BOOL, (FT_HANDLE handle, DWORD function))                                  \
    X(FT_W32_GetCommModemStatus, BOOL, (FT_HANDLE handle, DWORD * modemStatus))                             \
    X(FT_W32_GetCommState, BOOL, (FT_HANDLE handle, FTDCB * dcb))                                           \
    X(FT_W32_GetCommTimeouts, BOOL, (FT_HANDLE handle, FTTIMEOUTS * timeouts))                              \
    X(FT_W32_PurgeComm, BOOL, (FT_HANDLE handle, DWORD mask))                                               \
    X(FT_W32_SetCommBreak, BOOL, (FT_HANDLE handle))                                                        \
    X(FT_W32_SetCommMask, BOOL, (FT_HANDLE handle, ULONG eventMask))                                        \
    X(FT_W32_SetCommState, BOOL, (FT_HANDLE handle, FTDCB * dcb))                                           \
    X(FT_W32_SetCommTimeouts, BOOL, (FT_HANDLE handle, FTTIMEOUTS * timeouts))                              \
    X(FT_W32_SetupComm, BOOL, (FT_HANDLE handle, DWORD readBufferSize, DWORD writeBufferSize))              \
    X(FT_W32_WaitCommEvent, BOOL, (FT_HANDLE handle, ULONG * event, FT_OVERLAPPED * overlapped))

// Pointer types of the entry points: PFN_FT_Open and so on.
// NOLINTNEXTLINE(bugprone-macro-parentheses): `params` is a parameter list
#define KALVANE_D2XX_POINTER_TYPE(name, result, params) using PFN_##name = result(WINAPI*) params;
KALVANE_D2XX_ENTRY_POINTS(KALVANE_D2XX_POINTER_TYPE)
#undef KALVANE_D2XX_POINTER_TYPE

// Entry points that only FTDI's Linux and macOS libraries have. Those
// libraries list and open only devices with FTDI's vendor ID 0x0403 and its
// standard product IDs, plus the one further pair that FT_SetVIDPID adds
// (FT_GetVIDPID reads it back). The Windows library has neither name.
#define KALVANE_D2XX_UNIX_ENTRY_POINTS(X)                         \
    X(FT_SetVIDPID, FT_STATUS, (DWORD vendorId, DWORD productId)) \
    X(FT_GetVIDPID, FT_STATUS, (DWORD * vendorId, DWORD * productId))

// NOLINTNEXTLINE(bugprone-macro-parentheses): `params` is a parameter list
#define KALVANE_D2XX_POINTER_TYPE(name, result, params) using PFN_##name = result(WINAPI*) params;
KALVANE_D2XX_UNIX_ENTRY_POINTS(KALVANE_D2XX_POINTER_TYPE)
#undef KALVANE_D2XX_POINTER_TYPE

// The chip-ID library (FT232R factory chip ID). Status 0 is success.
using FTID_STATUS = std::uint32_t;
#define KALVANE_FTID_ENTRY_POINTS(X)                                          \
    X(FTID_GetNumDevices, FTID_STATUS, (DWORD * count))                       \
    X(FTID_GetDeviceLocationID, FTID_STATUS, (DWORD index, DWORD * location)) \
    X(FTID_GetDeviceChipID, FTID_STATUS, (DWORD index, DWORD * chipId))

// NOLINTNEXTLINE(bugprone-macro-parentheses): `params` is a parameter list
#define KALVANE_FTID_POINTER_TYPE(name, result, params) using PFN_##name = result(WINAPI*) params;
KALVANE_FTID_ENTRY_POINTS(KALVANE_FTID_POINTER_TYPE)
#undef KALVANE_FTID_POINTER_TYPE

// Set-up and clean-up that FTDI's Linux and macOS chip-ID libraries export:
// FTID_Constructor before any other call, FTID_Destructor after the last.
// The Windows library has neither. The results are not examined.
using PFN_FTID_Constructor = BOOL (*)();
using PFN_FTID_Destructor = BOOL (*)();

// File names under which the platform's loader finds the two libraries.
#if defined(_WIN32)
#define KALVANE_D2XX_LIBRARY_NAME "ftd2xx.dll"
#define KALVANE_CHIPID_LIBRARY_NAME "ftchipid.dll"
#elif defined(__APPLE__)
#define KALVANE_D2XX_LIBRARY_NAME "libftd2xx.dylib"
#define KALVANE_CHIPID_LIBRARY_NAME "libftchipid.dylib"
#else
#define KALVANE_D2XX_LIBRARY_NAME "libftd2xx.so"
#define KALVANE_CHIPID_LIBRARY_NAME "libftchipid.so"
#endif
