/*
 * Fills the EEPROM record of the FTDI driver from the device settings and fixed values. The
 * pull-down and serial-number choices are repeated in the blocks of three chip types, so one
 * record suits each of them. The texts are only pointed to, which is why DeviceRecord declares its
 * strings before the record built from them.
 */
#include "rules/programming_record.h"

namespace kalvane {

namespace {

// Writable arrays, because the record's text members are plain char pointers, which cannot point
// to a literal in C++.
char kManufacturer[] = "VORT";
char kManufacturerId[] = "J2";

constexpr UCHAR kYes = 0xFF;
constexpr UCHAR kNo = 0;
// Binary-coded decimal for USB 1.1.
constexpr WORD kUsb11 = 0x0110;

}  // namespace

FT_PROGRAM_DATA MakeProgrammingRecord(const DeviceSettings& settings, char* description, char* serialNumber) {
    FT_PROGRAM_DATA record{};  // every field of the newer blocks stays 0
    // The two signatures are fixed values by which the driver recognises a valid record.
    record.Signature1 = 0x00000000;
    record.Signature2 = 0xFFFFFFFF;
    record.Version = 2;
    record.VendorId = settings.vendorId;
    record.ProductId = settings.productId;
    record.Manufacturer = kManufacturer;
    record.ManufacturerId = kManufacturerId;
    record.Description = description;
    record.SerialNumber = serialNumber;
    record.MaxPower = settings.maxPower;
    record.PnP = settings.noPnp ? 0 : 1;
    record.SelfPowered = settings.selfPowered ? 1 : 0;
    record.RemoteWakeup = settings.noRemoteWakeup ? 0 : 1;

    const UCHAR pullDown = settings.pullDowns ? kYes : kNo;
    // The setting says "no" where the record says "enable", so the values are swapped here.
    const UCHAR serialEnable = settings.noSerialNumber ? kNo : kYes;

    record.Rev4 = kYes;
    record.IsoIn = kNo;
    record.IsoOut = kNo;
    record.PullDownEnable = pullDown;
    record.SerNumEnable = serialEnable;
    record.USBVersionEnable = kNo;
    record.USBVersion = kUsb11;

    record.Rev5 = kNo;
    record.PullDownEnable5 = pullDown;
    record.SerNumEnable5 = serialEnable;
    record.USBVersionEnable5 = kNo;
    record.USBVersion5 = kUsb11;

    record.UseExtOsc = kNo;
    record.HighDriveIOs = kNo;
    record.EndPointSize = 64;
    record.PullDownEnableR = pullDown;
    record.SerNumEnableR = serialEnable;
    record.Cbus0 = FT_232R_CBUS_TXLED;
    record.Cbus1 = FT_232R_CBUS_RXLED;
    record.Cbus2 = FT_232R_CBUS_TXDEN;
    record.Cbus3 = FT_232R_CBUS_PWRON;
    record.Cbus4 = FT_232R_CBUS_SLEEP;
    record.RIsD2XX = kNo;
    return record;
}

}  // namespace kalvane
