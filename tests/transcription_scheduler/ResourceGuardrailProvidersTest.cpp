/*
 * Checks the providers that report the device's power source and the process's memory footprint.
 * Both take a root folder, so most tests build a small imitation of the kernel's files in a
 * temporary folder, point a provider at it and compare the answer. One further test per provider
 * reads the real system, where exact values are unknown and only relations that must hold are
 * checked.
 */
#include "transcription/SystemPowerSourceProvider.h"
#include "transcription/ProcSelfMemoryFootprintProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace rezuror {
namespace {

// A power-supply class folder: one sub-folder per supply with its attribute files.
class FakePowerSupplyTree {
public:
    FakePowerSupplyTree() { EXPECT_TRUE(root_.isValid()); }

    QString path() const { return root_.path(); }

    void addSupply(const QString& name, const std::map<QString, QString>& attributes)
    {
        QDir(root_.path()).mkpath(name);
        for (const auto& [attribute, value] : attributes) {
            // The added newline matches how the kernel ends these attributes, so a provider that
            // compares without trimming fails.
            writeFile(root_.filePath(name + "/" + attribute), value + "\n");
        }
    }

    // The kernel lists supplies as links into the device tree.
    void addLinkedSupply(const QString& name, const std::map<QString, QString>& attributes)
    {
        // The target sits in the same root, so a folder listing shows the supply twice with equal
        // attributes; that must not change the answer.
        const QString target = "devices-" + name;
        addSupply(target, attributes);
        ASSERT_TRUE(QFile::link(root_.filePath(target), root_.filePath(name)));
    }

    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper: the
    // test is marked as failed but runs on. The parent folder must already exist, since opening a
    // file does not create it.
    static void writeFile(const QString& path, const QString& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents.toUtf8());
    }

private:
    QTemporaryDir root_;
};

struct PowerCase {
    const char* name;
    // Fills a fresh tree for its own case, before the provider is created.
    std::function<void(FakePowerSupplyTree&)> build;
    DevicePowerSource expected;
};

class PowerSourceFromTree : public testing::TestWithParam<PowerCase> {};

TEST_P(PowerSourceFromTree, ReportsTheProvidingSource)
{
    FakePowerSupplyTree tree;
    GetParam().build(tree);
    EXPECT_EQ(SystemPowerSourceProvider(tree.path()).currentPowerSource(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PowerSourceFromTree,
    testing::Values(
        PowerCase{"NoSupplies", [](FakePowerSupplyTree&) {}, DevicePowerSource::other},
        PowerCase{"LaptopOnMains",
                  [](FakePowerSupplyTree& tree) {
                      tree.addLinkedSupply("AC", {{"type", "Mains"}, {"online", "1"}});
                      tree.addLinkedSupply(
                          "BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "80"}});
                  },
                  DevicePowerSource::acPower},
        PowerCase{"LaptopUnplugged",
                  [](FakePowerSupplyTree& tree) {
                      tree.addLinkedSupply("AC", {{"type", "Mains"}, {"online", "0"}});
                      tree.addLinkedSupply(
                          "BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "41"}});
                  },
                  DevicePowerSource::battery},
        PowerCase{
            "ChargingThroughUSBPowerDelivery",
            [](FakePowerSupplyTree& tree) {
                // An online USB supply counts as external power, even with a battery present.
                tree.addSupply("ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}});
                tree.addSupply("BAT1", {{"type", "Battery"}, {"present", "1"}});
            },
            DevicePowerSource::acPower},
        PowerCase{"BatteryWithoutPresentAttribute",
                  [](FakePowerSupplyTree& tree) {
                      // Without a "present" file the battery is taken to be there; only the
                      // explicit "0" of the next case rules it out.
                      tree.addSupply("BAT0", {{"type", "Battery"}});
                  },
                  DevicePowerSource::battery},
        PowerCase{"EmptyBatteryBay",
                  [](FakePowerSupplyTree& tree) {
                      tree.addSupply("AC", {{"type", "Mains"}, {"online", "0"}});
                      tree.addSupply("BAT0", {{"type", "Battery"}, {"present", "0"}});
                  },
                  DevicePowerSource::other},
        PowerCase{"OnlyAWirelessMouseBattery",
                  [](FakePowerSupplyTree& tree) {
                      // The scope "Device" marks the battery of a peripheral, which does not power
                      // the computer, so it is ignored although it is present.
                      tree.addSupply("hidpp_battery_0",
                                     {{"type", "Battery"}, {"scope", "Device"}, {"present", "1"}});
                  },
                  DevicePowerSource::other},
        PowerCase{"DesktopWithUPSAndNoTypeFile",
                  [](FakePowerSupplyTree& tree) {
                      // Neither supply counts as mains despite being online: one has the type UPS,
                      // the other has no type to judge by.
                      tree.addSupply("ups", {{"type", "UPS"}, {"online", "1"}});
                      tree.addSupply("broken", {{"online", "1"}});
                  },
                  DevicePowerSource::other}),
    [](const testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });

TEST(SystemPowerSourceProvider, MissingPowerSupplyFolderIsOther)
{
    EXPECT_EQ(SystemPowerSourceProvider("/nonexistent/power_supply").currentPowerSource(),
              DevicePowerSource::other);
}

TEST(SystemPowerSourceProvider, RealTreeAgreesWithItsMainsAndBatteryFiles)
{
    const QDir real(QString::fromLatin1(SystemPowerSourceProvider::defaultPowerSupplyRoot));
    bool mainsOnline = false;
    bool anyBattery = false;
    for (const QString& name : real.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile type(real.filePath(name + "/type"));
        QFile online(real.filePath(name + "/online"));
        // A supply without a readable type tells nothing about mains or battery.
        if (!type.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray kind = type.readAll().trimmed();
        if (kind == "Mains" && online.open(QIODevice::ReadOnly) &&
            online.readAll().trimmed() == "1") {
            mainsOnline = true;
        }
        // This also counts peripheral batteries and empty bays, so only a false value is
        // conclusive.
        anyBattery = anyBattery || kind == "Battery";
    }
    const DevicePowerSource source = SystemPowerSourceProvider().currentPowerSource();
    // With a battery listed and no mains online nothing is asserted, because a USB supply may be
    // providing the power.
    if (mainsOnline) {
        EXPECT_EQ(source, DevicePowerSource::acPower);
    } else if (!anyBattery) {
        EXPECT_NE(source, DevicePowerSource::battery);
    }
    // The listing is also empty when the folder does not exist, as on many virtual machines or
    // containers.
    if (real.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) {
        EXPECT_EQ(source, DevicePowerSource::other);
    }
}

class FakeProcTree {
public:
    // The providers read below "self", so the folder is made up front; a test that writes nothing
    // then has the folder without its files.
    FakeProcTree() { EXPECT_TRUE(QDir(root_.path()).mkpath("self")); }
    QString path() const { return root_.path(); }
    void write(const QString& name, const QString& contents)
    {
        FakePowerSupplyTree::writeFile(root_.filePath("self/" + name), contents);
    }

private:
    QTemporaryDir root_;
};

TEST(ProcSelfMemoryFootprintProvider, SumsPrivatePagesOfTheRollup)
{
    FakeProcTree proc;
    // Only the private lines count: 2000 + 120340 = 122340 kB, times 1024 for bytes. The 60000 kB
    // of shared pages, which Rss includes, stay out.
    proc.write("smaps_rollup", "55e3d5329000-7ffff00ca000 ---p 00000000 00:00 0     [rollup]\n"
                               "Rss:              182340 kB\n"
                               "Shared_Clean:      60000 kB\n"
                               "Private_Clean:      2000 kB\n"
                               "Private_Dirty:    120340 kB\n"
                               "Swap:                  0 kB\n");
    // A differing RssAnon shows that the rollup wins when both files are usable.
    proc.write("status", "Name:\trezuror\nRssAnon:\t   999 kB\n");
    EXPECT_EQ(ProcSelfMemoryFootprintProvider(proc.path()).currentFootprintBytes(),
              std::uint64_t{122340} * 1024);
}

TEST(ProcSelfMemoryFootprintProvider, FallsBackToResidentAnonymousMemoryWithoutRollup)
{
    FakeProcTree proc;
    // VmRSS is 40960 + 9040 = 50000 kB; only the anonymous 40960 kB are expected, without the
    // file-backed part.
    proc.write("status",
               "Name:\trezuror\nVmRSS:\t  50000 kB\nRssAnon:\t   40960 kB\nRssFile:\t 9040 kB\n");
    EXPECT_EQ(ProcSelfMemoryFootprintProvider(proc.path()).currentFootprintBytes(),
              std::uint64_t{40960} * 1024);
}

TEST(ProcSelfMemoryFootprintProvider, UnreadableOrMalformedFilesGiveNothingRatherThanZero)
{
    FakeProcTree empty;
    EXPECT_EQ(ProcSelfMemoryFootprintProvider(empty.path()).currentFootprintBytes(), std::nullopt);

    FakeProcTree malformed;
    // The rollup has no number and the status file has no RssAnon line, so both sources fail. The
    // result must be empty, since zero would read as a real measurement.
    malformed.write("smaps_rollup", "Private_Clean: lots\n");
    malformed.write("status", "Name:\trezuror\n");
    EXPECT_EQ(ProcSelfMemoryFootprintProvider(malformed.path()).currentFootprintBytes(),
              std::nullopt);
}

TEST(ProcSelfMemoryFootprintProvider, RealProcessFootprintGrowsWithTouchedMemory)
{
    const ProcSelfMemoryFootprintProvider provider;
    const std::optional<std::uint64_t> before = provider.currentFootprintBytes();
    ASSERT_TRUE(before.has_value());
    EXPECT_GT(*before, 0u);

    // 64 MiB is large enough to stand out from the test's other memory use.
    constexpr std::size_t size = 64u * 1024u * 1024u;
    const auto block = std::make_unique<char[]>(size);
    std::memset(block.get(), 0x5a, size); // touched pages become resident and private
    const std::optional<std::uint64_t> after = provider.currentFootprintBytes();
    ASSERT_TRUE(after.has_value());
    // Asks for nine tenths of the block, 60397977 of 67108864 bytes, as other private pages may be
    // released between the two readings.
    EXPECT_GE(*after, *before + size * 9 / 10);
    // Reading the block after the second measurement keeps its contents in use until then.
    EXPECT_EQ(block[size - 1], 0x5a);
}

} // namespace
} // namespace rezuror
