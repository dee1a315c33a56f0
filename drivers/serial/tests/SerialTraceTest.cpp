#include "drivers/serial/SerialTrace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"

namespace {

namespace fs = std::filesystem;

class SerialTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() / ("corvan-trace-" + std::to_string(getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        line = VirtualLine::Create(directory.filename().string());
        PortTable::SetOverride(index, "virtual:" + line->Name());
    }
    void TearDown() override {
        port.Close();
        PortTable::SetOverride(index, "");
        unsetenv("CORVAN_SERIAL_TRACE");
        unsetenv("CORVAN_SERIAL_TRACE_PORTS");
        unsetenv("CORVAN_SETTINGS_STORE");
        fs::remove_all(directory);
    }
    std::string TraceText() {
        std::ifstream in(SerialTrace::FileName(directory.string(), "COM3"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    static constexpr int index = 2;  // COM3
    fs::path directory;
    std::shared_ptr<VirtualLine> line;
    SerialPort port;
};

TEST_F(SerialTraceTest, OffMeansNoFile) {
    setenv("CORVAN_SETTINGS_STORE", "/nonexistent/corvan-settings.reg", 1);  // not the machine's own
    port.Open(index, SerialSettings{});
    port.WriteString("x");
    port.Close();
    EXPECT_TRUE(fs::is_empty(directory));

    setenv("CORVAN_SERIAL_TRACE", directory.c_str(), 1);
    setenv("CORVAN_SERIAL_TRACE_PORTS", "COM1, COM5", 1);
    port.Open(index, SerialSettings{});
    port.Close();
    EXPECT_TRUE(fs::is_empty(directory)) << "COM3 is not listed";
}

TEST_F(SerialTraceTest, BytesAndLineEventsAreWritten) {
    setenv("CORVAN_SERIAL_TRACE", directory.c_str(), 1);
    setenv("CORVAN_SERIAL_TRACE_PORTS", "COM5,COM3", 1);
    SerialSettings s;
    s.baudRate = 9;
    s.linkFlag = 1;
    port.Open(index, s);
    const uint8_t command[] = {0x1E, 0x02};
    port.Write(command, 2);
    std::vector<uint8_t> reply = {'O', 'K', 0x00, 0xFF, 0x0D, 0x0A};
    for (int i = 0; i < 14; ++i) reply.push_back(static_cast<uint8_t>('a' + i));
    line->DeviceEnd().Write(reply.data(), reply.size());
    uint8_t got[20];
    port.Read(got, 20, nullptr, 100);
    line->DeviceEnd().InjectLineErrors(LineParity | LineBreak);
    port.GetLineErrors();
    port.PurgeInput();
    port.SetDtr(false);
    port.PulseBreak(1);
    EXPECT_THROW(port.ReadByte(10), OMRScanner::DeviceReadTimeout);
    port.Close();

    const std::string text = TraceText();
    const std::vector<std::string> lines = Lines(text);
    auto has = [&](const std::string& part) { return text.find(part) != std::string::npos; };
    EXPECT_TRUE(has(" COM3 *  open virtual:" + line->Name() + " 153600 8N1 link 1"));
    EXPECT_TRUE(has(" COM3 >     2  0000  1E 02                                             |..|"));
    EXPECT_TRUE(has(" COM3 <    20  0000  4F 4B 00 FF 0D 0A 61 62  63 64 65 66 67 68 69 6A  |OK....abcdefghij|"));
    EXPECT_TRUE(has("  0010  6B 6C 6D 6E" + std::string(39, ' ') + "|klmn|")) << "the text column stays aligned";
    EXPECT_TRUE(has("line errors 0x14 parity break"));
    EXPECT_TRUE(has("purge input"));
    EXPECT_TRUE(has("DTR off"));
    EXPECT_TRUE(has("break on"));
    EXPECT_TRUE(has("break off"));
    EXPECT_TRUE(has("read timeout after 0 of 1 bytes"));
    EXPECT_TRUE(has(" COM3 *  close"));
    // Every record starts with a date and a time to the microsecond.
    for (const std::string& l : lines) {
        if (l.rfind("  ", 0) == 0) continue;  // continuation of a data record
        ASSERT_GE(l.size(), 26u) << l;
        EXPECT_EQ(l[4], '-') << l;
        EXPECT_EQ(l[10], ' ') << l;
        EXPECT_EQ(l[19], '.') << l;
    }
}

TEST_F(SerialTraceTest, TheSettingsStoreCanTurnTracingOn) {
    const fs::path store = directory / "settings.reg";
    std::ofstream(store) << "[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan Serial Ports]\n"
                            "\"TraceDirectory\"=\""
                         << directory.string()
                         << "\"\n"
                            "\"TracePorts\"=\"COM3\"\n";
    setenv("CORVAN_SETTINGS_STORE", store.c_str(), 1);
    port.Open(index, SerialSettings{});
    port.WriteString("hi");
    port.Close();
    unsetenv("CORVAN_SETTINGS_STORE");
    EXPECT_NE(TraceText().find("68 69"), std::string::npos);
}

}  // namespace
