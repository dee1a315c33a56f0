#include <gtest/gtest.h>

#include <set>
#include <string>

#include "models/ModelCatalogue.h"

// A value outside the catalogue (a damaged configuration, a stray command-line number) is never
// taken for a model.
TEST(ModelCatalogue, ValuesOutsideTheCatalogueAreNoModel) {
    for (int value : {-1, ModelCount, 255}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FindModel(value), nullptr);
        EXPECT_FALSE(IsUSBModel(value));
        EXPECT_THROW(ModelEntryOf(value), OMRScanner::InvalidArgument);
    }
    for (int value = 0; value < ModelCount; ++value) EXPECT_EQ(&ModelEntryOf(value), FindModel(value));
}

// Two models served by one module, or shown by one text, could not be told apart by the
// factory or the operator.
TEST(ModelCatalogue, TextsAndModulesAreOnePerModel) {
    std::set<std::string> texts, modules;
    for (const ModelEntry& e : ModelCatalogue()) {
        EXPECT_TRUE(texts.insert(e.text).second) << e.text;
        EXPECT_TRUE(modules.insert(e.moduleStem).second) << e.moduleStem;
    }
}

// The USB link goes with the USB status, set-up and reader check, and the RS-232 link with the
// RS-232 ones: a row that mixes them would open one way and read its status another.
TEST(ModelCatalogue, LinkKindAgreesWithStatusSetUpAndReaderCheck) {
    for (const ModelEntry& e : ModelCatalogue()) {
        SCOPED_TRACE(e.text);
        const bool usbStatus = e.status == StatusFamily::Corvan10 || e.status == StatusFamily::Corvan15And21;
        const bool usbSetUp = e.setUp == SetUpKind::Corvan10 || e.setUp == SetUpKind::Corvan15And21;
        EXPECT_EQ(IsUSBModel(e.model), usbStatus);
        EXPECT_EQ(IsUSBModel(e.model), usbSetUp);
        EXPECT_EQ(IsUSBModel(e.model), e.readerCheck == ReaderCheck::USB);
        // The USB models have no line settings; their first port is the bed controller's.
        if (IsUSBModel(e.model)) {
            EXPECT_FALSE(e.capabilities.thicknessMode || e.capabilities.feedMode);
        }
    }
}

// The service program drives only the USB controllers: a name, sub-models or a thickness sensor
// on an RS-232 row would offer that program a model it cannot open.
TEST(ModelCatalogue, TheServiceProgramsFactsBelongToUSBModels) {
    for (const ModelEntry& e : ModelCatalogue()) {
        SCOPED_TRACE(e.text);
        if (e.service.name)
            EXPECT_TRUE(IsUSBModel(e.model));
        else
            EXPECT_FALSE(e.service.subModels || e.service.thicknessSensor);
    }
}

// The bed's status read belongs to the same controller generation as the scanner's status read,
// and the solenoid the A/D display drives is the thickness sensor's.
TEST(ModelCatalogue, BedStatusAndSolenoidAgreeWithTheModelsController) {
    for (const ModelEntry& e : ModelCatalogue()) {
        if (!e.service.name) continue;
        SCOPED_TRACE(e.text);
        switch (e.statusOperation) {
        case StatusOperation::GetStatus10: EXPECT_EQ(e.service.bedStatus, BedStatusOperation::GetBedStatus10); break;
        case StatusOperation::GetStatus15: EXPECT_EQ(e.service.bedStatus, BedStatusOperation::GetBedStatus15); break;
        case StatusOperation::GetStatus21: EXPECT_EQ(e.service.bedStatus, BedStatusOperation::GetBedStatus21); break;
        default: ADD_FAILURE() << "a service model with an RS-232 status read";
        }
        EXPECT_EQ(e.service.solenoid != SolenoidRule::Never, e.service.thicknessSensor);
        EXPECT_NE(e.service.motor.run, e.service.motor.stop) << "the motor must be stoppable";
    }
}
