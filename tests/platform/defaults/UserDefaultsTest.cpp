#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"

#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace rezuror::platform;

// Every behaviour of the defaults database must hold for the file backend exactly as for
// the in-memory one, including after the document was read back from disk.
class UserDefaultsKinds : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            path_ = QTemporaryDir().path();
            folder_ = std::make_unique<QTemporaryDir>();
            path_ = folder_->filePath(QStringLiteral("defaults.json"));
            defaults_ = std::make_unique<JsonFileUserDefaults>(path_);
        } else {
            defaults_ = std::make_unique<InMemoryUserDefaults>();
        }
    }

    // The file backend is reopened so that the values come from the document.
    UserDefaults& reread()
    {
        if (GetParam()) {
            defaults_.reset(); // writes what is still pending before the document is read
            defaults_ = std::make_unique<JsonFileUserDefaults>(path_);
        }
        return *defaults_;
    }

    std::unique_ptr<QTemporaryDir> folder_;
    QString path_;
    std::unique_ptr<UserDefaults> defaults_;
};

TEST_P(UserDefaultsKinds, KindsAreKeptApart)
{
    defaults_->setBool(QStringLiteral("bool"), true);
    defaults_->setInteger(QStringLiteral("int"), 42);
    defaults_->setDouble(QStringLiteral("double"), 0.25);
    defaults_->setString(QStringLiteral("numberText"), QStringLiteral("42"));
    defaults_->setData(QStringLiteral("data"), QByteArray("\x00\x01\xff", 3));

    UserDefaults& d = reread();
    EXPECT_EQ(d.boolValue(QStringLiteral("bool")), true);
    EXPECT_EQ(d.integerValue(QStringLiteral("int")), 42);
    EXPECT_EQ(d.doubleValue(QStringLiteral("double")), 0.25);
    EXPECT_EQ(d.stringValue(QStringLiteral("numberText")), QStringLiteral("42"));
    EXPECT_EQ(d.dataValue(QStringLiteral("data")), QByteArray("\x00\x01\xff", 3));

    // A string where a number is read is absent, whatever it spells.
    EXPECT_FALSE(d.integerValue(QStringLiteral("numberText")).has_value());
    EXPECT_FALSE(d.doubleValue(QStringLiteral("numberText")).has_value());
    EXPECT_FALSE(d.boolValue(QStringLiteral("numberText")).has_value());
    // Numbers are not strings, data or bools.
    EXPECT_FALSE(d.stringValue(QStringLiteral("int")).has_value());
    EXPECT_FALSE(d.boolValue(QStringLiteral("int")).has_value());
    EXPECT_FALSE(d.integerValue(QStringLiteral("bool")).has_value());
    // Data is not a string and a string is not data.
    EXPECT_FALSE(d.stringValue(QStringLiteral("data")).has_value());
    EXPECT_FALSE(d.dataValue(QStringLiteral("numberText")).has_value());
    // Numbers read across integer and double where the value allows it.
    EXPECT_EQ(d.doubleValue(QStringLiteral("int")), 42.0);
    EXPECT_FALSE(d.integerValue(QStringLiteral("double")).has_value());
    EXPECT_FALSE(d.object(QStringLiteral("missing")).has_value());
}

TEST_P(UserDefaultsKinds, ArraysAndDictionariesKeepTheirElementKinds)
{
    const QVariantList list{QVariant(true), QVariant::fromValue<qlonglong>(7), QVariant(1.5),
                            QVariant(QStringLiteral("7")), QVariant(QByteArray("raw"))};
    QVariantMap nested{{QStringLiteral("inner"), QVariantList{QVariant::fromValue<qlonglong>(1)}}};
    const QVariantMap map{{QStringLiteral("list"), list}, {QStringLiteral("nested"), nested}};
    ASSERT_TRUE(defaults_->setDictionary(QStringLiteral("doc"), map));
    ASSERT_TRUE(defaults_->setArray(QStringLiteral("list"), list));

    UserDefaults& d = reread();
    const auto storedList = d.arrayValue(QStringLiteral("list"));
    ASSERT_TRUE(storedList.has_value());
    ASSERT_EQ(storedList->size(), list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(storedList->at(i).metaType(), list.at(i).metaType()) << i;
        EXPECT_EQ(storedList->at(i), list.at(i)) << i;
    }
    EXPECT_EQ(d.dictionaryValue(QStringLiteral("doc")), map);
    EXPECT_FALSE(d.arrayValue(QStringLiteral("doc")).has_value());
    EXPECT_FALSE(d.dictionaryValue(QStringLiteral("list")).has_value());
}

TEST_P(UserDefaultsKinds, ExtremeNumbersSurvive)
{
    const qint64 large = (qint64(1) << 62) + 3;
    defaults_->setInteger(QStringLiteral("large"), large);
    defaults_->setInteger(QStringLiteral("negative"), -9);
    defaults_->setDouble(QStringLiteral("integralDouble"), 3.0);
    UserDefaults& d = reread();
    EXPECT_EQ(d.integerValue(QStringLiteral("large")), large);
    EXPECT_EQ(d.integerValue(QStringLiteral("negative")), -9);
    // An integral double still reads as a number of either kind, and stays a double.
    EXPECT_EQ(d.integerValue(QStringLiteral("integralDouble")), 3);
    EXPECT_EQ(d.object(QStringLiteral("integralDouble"))->metaType().id(), QMetaType::Double);
}

TEST_P(UserDefaultsKinds, RemoveAndUnsupportedValues)
{
    QSignalSpy changes(defaults_.get(), &UserDefaults::valueChanged);
    defaults_->setString(QStringLiteral("a"), QStringLiteral("x"));
    defaults_->removeObject(QStringLiteral("a"));
    defaults_->removeObject(QStringLiteral("never-set"));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(defaults_->set(QStringLiteral("b"), QVariant::fromValue(QSize(1, 2))));
    EXPECT_FALSE(defaults_->set(QStringLiteral("c"), QVariantList{QVariant::fromValue(QSize(1, 2))}));
    UserDefaults& d = reread();
    EXPECT_TRUE(d.keys().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, UserDefaultsKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "JsonFile" : "InMemory"; });
