#include "models/ModelCatalogue.h"

namespace {

using C = ModelCapabilities;
using D = ModelDefaults;
using S = ServiceFacts;
using B = BedStatusOperation;
using M = MotorRegister;
using R = SolenoidRule;

// A quarter of a second for every model: the makers' transport speeds are not among the facts the
// programs go by, and this is the time the paced demo scanner has always taken over a sheet (at
// most 14,400 sheets an hour, the pace of a desk transport, which a person watching a run can
// follow sheet by sheet). What a model then delivers differs by its line: the bytes of a sheet
// take their time on top, at the baud rate and character size the host set.
constexpr uint16_t T = 250;

// clang-format off
constexpr std::array<ModelEntry, ModelCount> Catalogue = {{
    // model, text, module, link, status family, status operation, set-up, reader check,
    //   {stacker editable, feed mode, thickness mode, form type, read mode, pre-pick, OCR, simulated},
    //   {select, secondary select, display panel, feed mode, pre-pick, port},
    //   {service program's name, sub-models, thickness sensor, bed status operation, motor register
    //    {register, run, stop}, solenoid rule}, transport time per sheet (ms)
    {ModelCorvan2, "Corvan 2", "Corvan2", LinkKind::RS232, StatusFamily::Series2, StatusOperation::GetStatus, SetUpKind::Series2, ReaderCheck::Plain,
     C{true, false, true, false, false, false, false, true}, D{0, 0, 1, 1, 0, 0}, S{}, T},
    {ModelCorvan3, "Corvan 3", "Corvan3", LinkKind::RS232, StatusFamily::Series2, StatusOperation::GetStatus, SetUpKind::Series2, ReaderCheck::Plain,
     C{true, false, true, false, false, false, false, true}, D{0, 0, 1, 0, 0, 0}, S{}, T},
    {ModelCorvan4, "Corvan 4/4U", "Corvan4", LinkKind::RS232, StatusFamily::Series2, StatusOperation::GetStatus, SetUpKind::Series2, ReaderCheck::Plain,
     C{true, false, true, false, false, false, false, true}, D{0, 0, 1, 0, 0, 0}, S{}, T},
    {ModelCorvan6, "Corvan 5/6", "Corvan6", LinkKind::RS232, StatusFamily::Series8, StatusOperation::GetStatus6, SetUpKind::Series8, ReaderCheck::Plain,
     C{false, true, true, false, false, false, false, true}, D{0, 0, 1, 0, 0, 0}, S{}, T},
    {ModelCorvan8, "Corvan 7/8", "Corvan8", LinkKind::RS232, StatusFamily::Series8, StatusOperation::GetStatus6, SetUpKind::Series8, ReaderCheck::TwoChannel,
     C{false, true, true, false, false, false, true, true}, D{1, 0, 1, 0, 0, 0}, S{}, T},
    {ModelCorvan10, "Corvan 10 (USB)", "Corvan10USB", LinkKind::USB, StatusFamily::Corvan10, StatusOperation::GetStatus10, SetUpKind::Corvan10, ReaderCheck::USB,
     C{false, false, false, false, false, false, false, false}, D{1, 0, 0, 0, 0, 2}, S{"10", true, false, B::GetBedStatus10, M{26, 0x80, 0x40}, R::Never}, T},
    {ModelCorvan15USB, "Corvan 15/16 (USB)", "Corvan15USB", LinkKind::USB, StatusFamily::Corvan15And21, StatusOperation::GetStatus15, SetUpKind::Corvan15And21, ReaderCheck::USB,
     C{false, false, false, false, false, true, false, true}, D{1, 1, 0, 0, 1, 2}, S{"15/16", false, true, B::GetBedStatus15, M{7, 0x00, 0x80}, R::EveryCycle}, T},
    {ModelCorvan21USB, "Corvan 21 (USB)", "Corvan21USB", LinkKind::USB, StatusFamily::Corvan15And21, StatusOperation::GetStatus21, SetUpKind::Corvan15And21, ReaderCheck::USB,
     C{false, false, false, false, false, true, false, true}, D{1, 1, 0, 0, 1, 2}, S{"21", false, true, B::GetBedStatus21, M{7, 0x00, 0x80}, R::OnChange}, T},
    {ModelCorvanLucen2, "Corvan Lucen 2 (RS-232)", "CorvanLucen2", LinkKind::RS232, StatusFamily::Lucen, StatusOperation::GetStatus, SetUpKind::Lucen, ReaderCheck::Plain,
     C{true, false, true, true, true, false, false, true}, D{0, 0, 1, 1, 0, 0}, S{}, T},
    {ModelCorvanLucen4, "Corvan Lucen 4 (RS-232)", "CorvanLucen4", LinkKind::RS232, StatusFamily::Lucen, StatusOperation::GetStatus, SetUpKind::Lucen, ReaderCheck::Plain,
     C{true, false, true, true, true, false, false, true}, D{0, 0, 1, 0, 0, 0}, S{}, T},
    {ModelPellamScore, "Pellam Score", "PellamScore", LinkKind::RS232, StatusFamily::Series2, StatusOperation::GetStatus, SetUpKind::Series2, ReaderCheck::Plain,
     C{true, false, true, false, false, false, false, true}, D{0, 0, 1, 1, 0, 0}, S{}, T},
}};
// clang-format on

// The table is indexed by model value: every row must sit at its own value.
constexpr bool InModelOrder() {
    // Runs in the compiler. If the rows of ModelCorvan3 and ModelCorvan4 changed places, the first
    // of them would no longer match its index and the build would stop.
    for (int i = 0; i < ModelCount; ++i)
        if (Catalogue[static_cast<size_t>(i)].model != i) return false;
    return true;
}
static_assert(InModelOrder(), "the model catalogue is indexed by model value");

}  // namespace

// The table is a constant built at compile time, so the reference stays valid for the whole run
// and can be used even while other files' static objects are being initialised.
const std::array<ModelEntry, ModelCount>& ModelCatalogue() { return Catalogue; }

// Takes an int so that a value from outside can be checked before it is treated as a model. The
// pointer leads into the constant table and must not be freed.
const ModelEntry* FindModel(int model) {
    // Both ends are tested before the cast to size_t, which would turn -1 into a huge index.
    // ModelCount itself is already one past the last row.
    if (model < 0 || model >= ModelCount) return nullptr;
    return &Catalogue[static_cast<size_t>(model)];
}

// For callers that cannot go on without a row; the reference never needs a null check.
// OMRFactory::Create tests the range beforehand, so that a bad value is reported as its own
// UnknownModel failure and not as this exception.
const ModelEntry& ModelEntryOf(int model) {
    const ModelEntry* entry = FindModel(model);
    if (!entry) throw OMRScanner::InvalidArgument();
    return *entry;
}

bool IsUSBModel(int model) {
    const ModelEntry* entry = FindModel(model);
    // The null test comes first, so an unknown value gives false and does not throw: ModelCorvan10
    // gives true, ModelCorvan8 false and -1 false.
    return entry && entry->link == LinkKind::USB;
}
