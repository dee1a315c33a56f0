#include <gtest/gtest.h>

#include <cstring>

#include "drivers/interface/ScannerController.h"
#include "drivers/interface/tests/VtableSlot.h"

namespace {

// The destructor stands first and takes two entries (complete and deleting), so operation n
// of the table sits in entry n + 1.
TEST(ScannerControllerTable, SlotsStandInTheFixedOrder) {
    using C = ScannerController;
    const long slots[] = {
        SlotOf(&C::ReadRegisters),     SlotOf(&C::ReadNextRegister),  SlotOf(&C::ReadRegister),
        SlotOf(&C::WriteRegisters),    SlotOf(&C::WriteNextRegister), SlotOf(&C::WriteRegister),
        SlotOf(&C::ReadNextMemory),    SlotOf(&C::ReadMemory),        SlotOf(&C::ReadMemoryBlock),
        SlotOf(&C::WriteNextMemory),   SlotOf(&C::WriteMemory),       SlotOf(&C::WriteMemoryBlock),
        SlotOf(&C::Execute),           SlotOf(&C::SetAddress),        SlotOf(&C::WaitEndOfOperation),
        SlotOf(&C::SetBootLoaderMode), SlotOf(&C::IsNZebInterface),   SlotOf(&C::IsBootLoaderMode),
        SlotOf(&C::HasInput),          SlotOf(&C::ReadByte),          SlotOf(&C::ReadBytes),
        SlotOf(&C::SendCommand),       SlotOf(&C::WriteByte),         SlotOf(&C::WriteBytes),
        SlotOf(&C::IsEndOfOperation),  SlotOf(&C::GetPort),
    };
    ASSERT_EQ(std::size(slots), 26u);
    for (long i = 0; i < 26; ++i) EXPECT_EQ(slots[i], i + 2) << "operation " << i + 1 << " moved";
}

// Nothing may follow the table: a derived class's first new virtual lands right after slot 26.
struct Extended : ScannerController {
    virtual void Extra() {}
};
TEST(ScannerControllerTable, NothingFollowsTheLastSlot) { EXPECT_EQ(SlotOf(&Extended::Extra), 28); }

}  // namespace
