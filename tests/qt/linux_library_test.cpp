// The window on the bench as FTDI's Linux library behaves: a device
// programmed with the product's own vendor and product ID stays in reach
// after it is re-plugged, reading passes four text buffers, and statuses
// beyond the named ones give "NEVIM".
#include <QLineEdit>
#include <QPushButton>

#include "tests/qt/window_fixture.h"

namespace kalvane {

namespace {

class LinuxLibraryTest : public WindowTest {
protected:
    void StartWith(const std::string& usbIds) {
        WriteSettings("[Serial]\r\nPrefix=J2\r\nSN=J2000042\r\n[USB]\r\n" + usbIds +
                      "Description=Widget\r\nMaxPower=100\r\n");
        Start();
        boxes.Clear();
    }
    void SaveInfo() { form->Controls().Button2->click(); }
    void ReadInfo() { form->Controls().Button1->click(); }

    // Takes the device off the bus and plugs it in again, its EEPROM as it
    // was: the new identity is what the library sees from now on.
    void Replug() {
        const ftdi_bench::EepromImage image = bench->ReadImage(Device());
        bench->Detach(0);
        bench->WriteImage(bench->DeviceAt(Attach()), image);
    }
};

TEST_F(LinuxLibraryTest, DeviceWithTheProductsOwnIdsIsFoundAgainAfterReplugging) {
    Attach();
    StartWith("VID=0x10C4\r\nPID=0xEA60\r\n");
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    const ftdi_bench::EepromContents programmed = bench->ReadContents(Device());
    EXPECT_EQ(programmed.vendorId, 0x10C4);
    EXPECT_EQ(programmed.productId, 0xEA60);
    EXPECT_EQ(SerNumText(), "000043");

    Replug();
    boxes.Clear();
    ReadInfo();
    // Found again; its serial lies below the stored counter, which the
    // operator is told before taking it for a rework of this device.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(SerNumText(), "000042");
    boxes.Clear();

    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000042");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

// Without serial numbers the tool sends the empty serial as before; FTDI's
// library then programs one made up from the manufacturer ID "J2" and the
// time, with the serial number disabled.
TEST_F(LinuxLibraryTest, WithoutSerialNumbersTheDeviceCarriesAMadeUpDisabledSerial) {
    Attach();
    StartWith("SpecialOptions=NOSERIALNUMBER\r\n");
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "");
    const ftdi_bench::EepromContents image = bench->ReadContents(Device());
    EXPECT_FALSE(image.serialNumberEnabled);
    ASSERT_EQ(image.serialNumber.size(), 8u) << image.serialNumber;
    EXPECT_EQ(image.serialNumber.substr(0, 2), "J2");
    EXPECT_EQ(image.serialNumber.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2),
              std::string::npos)
        << image.serialNumber;
}

TEST_F(LinuxLibraryTest, StatusesBeyondTheNamedOnesAreNotKnown) {
    Attach();
    StartWith("");
    int next = 43;
    for (FT_STATUS status : {FT_STATUS{FT_DEVICE_LIST_NOT_READY}, FT_STATUS{32}}) {
        bench->SetDeviceFault(Device(), "FT_EE_Program", status, true);
        boxes.Clear();
        SaveInfo();
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{"Programování EEPROM se nepovedlo!\r\nChyba číslo NEVIM."})
            << status;
        // The failed write used up its serial; the window moves on to the
        // reserved one.
        EXPECT_EQ(SerNumText(), "0000" + std::to_string(next)) << status;
        EXPECT_EQ(StoredSerial(), "J20000" + std::to_string(next)) << status;
        ++next;
    }
}

}  // namespace

}  // namespace kalvane
