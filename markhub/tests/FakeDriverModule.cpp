// A stand-in driver module for the factory tests: counts its live driver objects.
#include <atomic>

#include "drivers/interface/OMRScanner.h"

namespace {
std::atomic<int> liveDrivers{0};

class FakeScanner final : public OMRScanner {
public:
    FakeScanner() { ++liveDrivers; }
    ~FakeScanner() override { --liveDrivers; }
    Model GetModel() override { return ModelCorvan3; }
};
}  // namespace

extern "C" CORVAN_EXPORT int FakeLiveDrivers() { return liveDrivers.load(); }

CORVAN_MODULE_ENTRY { return new FakeScanner; }
