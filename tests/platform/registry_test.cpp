// Tests of the registry and its key handles: paths, keys, typed values, enumeration, deletion.
#include "platform/kernel/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/registry_key.h"

namespace tvb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// SetUp creates this key along with its missing parents. It is written with the short root HKLM,
// while the tests expect paths to come back with the long root name.
constexpr char kDriverKey[] =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0001";

// gtest builds a new fixture for each test, so every test starts from its own Registry holding the
// roots plus the driver key and its parents. driver_ is an open handle to that key.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(registry_.CreateKey(kDriverKey, &driver_), STATUS_SUCCESS); }

  Registry registry_;
  RegistryKey driver_;
};

// status is the expected result and normalized the expected output. The failing cases expect the
// "untouched" marker, showing that NormalizePath writes its output only on success.
struct PathCase {
  const char* name;
  const char* path;
  NTSTATUS status;
  const char* normalized;
};

class RegistryPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(RegistryPathTest, Normalizes) {
  std::string normalized = "untouched";
  EXPECT_EQ(Registry::NormalizePath(GetParam().path, &normalized), GetParam().status);
  EXPECT_EQ(normalized, GetParam().normalized);
}

// Root names match in any case, short or long, and are rewritten as the long upper-case name,
// while the rest of the path keeps its spelling. An unknown root gives path-not-found. An empty
// path, or any empty component including one made by a leading or trailing backslash, gives an
// invalid parameter.
INSTANTIATE_TEST_SUITE_P(
    Paths, RegistryPathTest,
    testing::Values(
        PathCase{"Short", "HKLM\\Software", STATUS_SUCCESS, "HKEY_LOCAL_MACHINE\\Software"},
        PathCase{"LongAnyCase", "hkey_current_user\\A\\b", STATUS_SUCCESS,
                 "HKEY_CURRENT_USER\\A\\b"},
        PathCase{"RootAlone", "HKU", STATUS_SUCCESS, "HKEY_USERS"},
        PathCase{"UnknownRoot", "HKXX\\A", STATUS_OBJECT_PATH_NOT_FOUND, "untouched"},
        PathCase{"Empty", "", STATUS_INVALID_PARAMETER, "untouched"},
        PathCase{"EmptyComponent", "HKLM\\\\A", STATUS_INVALID_PARAMETER, "untouched"},
        PathCase{"TrailingBackslash", "HKLM\\A\\", STATUS_INVALID_PARAMETER, "untouched"},
        PathCase{"LeadingBackslash", "\\HKLM\\A", STATUS_INVALID_PARAMETER, "untouched"}),
    [](const testing::TestParamInfo<PathCase>& p) { return p.param.name; });

// OpenKey does not create keys. A missing last key and a missing intermediate key both give
// STATUS_OBJECT_NAME_NOT_FOUND and leave the handle unopened.
TEST_F(RegistryTest, OpenFindsOnlyExistingKeys) {
  RegistryKey key;
  EXPECT_EQ(registry_.OpenKey(std::string(kDriverKey) + "\\DriverData", &key),
            STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(registry_.OpenKey("HKLM\\Missing\\Deeper", &key), STATUS_OBJECT_NAME_NOT_FOUND);
  // Parents were created along with the driver key, and the roots always exist.
  EXPECT_EQ(registry_.OpenKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", &key),
            STATUS_SUCCESS);
  EXPECT_EQ(key.path(), "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet");
  // HKCC was never created in this test, yet it opens, because the roots exist from the start.
  EXPECT_EQ(registry_.OpenKey("HKCC", &key), STATUS_SUCCESS);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  RegistryKey data;
  ASSERT_EQ(driver_.CreateSubkey("DriverData", &data), STATUS_SUCCESS);
  RegistryKey same;
  // A second create of the same name in another case succeeds and opens the existing key rather
  // than adding one.
  ASSERT_EQ(driver_.CreateSubkey("DRIVERDATA", &same), STATUS_SUCCESS);
  EXPECT_EQ(same.path(), data.path());
  RegistryKey opened;
  ASSERT_EQ(registry_.OpenKey("hklm\\system\\currentcontrolset\\control", &opened), STATUS_SUCCESS);
  // The returned path uses the spelling stored when each key was first created, not the spelling
  // passed to OpenKey.
  EXPECT_EQ(opened.path(), "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control");
  ASSERT_EQ(data.SetDword("I2CSpeed", 3), STATUS_SUCCESS);

  std::uint32_t speed = 0;
  EXPECT_EQ(same.QueryDword("i2cspeed", &speed), STATUS_SUCCESS);
  EXPECT_EQ(speed, 3u);
  // Setting through the other handle with a different case replaces the existing value. The
  // enumeration below shows one value, still named I2CSpeed but holding 2.
  ASSERT_EQ(same.SetDword("I2CSPEED", 2), STATUS_SUCCESS);

  std::vector<std::string> subkeys;
  ASSERT_EQ(driver_.EnumerateSubkeys(&subkeys), STATUS_SUCCESS);
  EXPECT_EQ(subkeys, std::vector<std::string>{"DriverData"});
  std::vector<RegValue> values;
  ASSERT_EQ(data.EnumerateValues(&values), STATUS_SUCCESS);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "I2CSpeed");
  EXPECT_EQ(values[0].data, DwordData(2));
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  ASSERT_EQ(driver_.SetDword("BoardType", 0x1F), STATUS_SUCCESS);
  ASSERT_EQ(driver_.SetQword("Big", 0x1122334455667788), STATUS_SUCCESS);
  ASSERT_EQ(driver_.SetString("Name", "Kestrel \xE2\x82\xAC"), STATUS_SUCCESS);
  ASSERT_EQ(driver_.SetString("Path", "%SystemRoot%\\x", RegType::kExpandSz), STATUS_SUCCESS);
  ASSERT_EQ(driver_.SetMultiString("List", {"a", "bc"}), STATUS_SUCCESS);
  ASSERT_EQ(driver_.SetBinary("Blob", Bytes{1, 2, 3}), STATUS_SUCCESS);

  std::uint32_t dword = 0;
  EXPECT_EQ(driver_.QueryDword("BoardType", &dword), STATUS_SUCCESS);
  EXPECT_EQ(dword, 0x1Fu);
  std::uint64_t qword = 0;
  EXPECT_EQ(driver_.QueryQword("Big", &qword), STATUS_SUCCESS);
  EXPECT_EQ(qword, 0x1122334455667788u);
  std::string text;
  EXPECT_EQ(driver_.QueryString("Name", &text), STATUS_SUCCESS);
  EXPECT_EQ(text, "Kestrel \xE2\x82\xAC");
  EXPECT_EQ(driver_.QueryString("Path", &text), STATUS_SUCCESS);
  EXPECT_EQ(text, "%SystemRoot%\\x");  // not expanded
  std::vector<std::string> list;
  EXPECT_EQ(driver_.QueryMultiString("List", &list), STATUS_SUCCESS);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "bc"}));
  Bytes blob;
  EXPECT_EQ(driver_.QueryBinary("Blob", &blob), STATUS_SUCCESS);
  EXPECT_EQ(blob, (Bytes{1, 2, 3}));

  // Strings are stored as the kernel stores them: UTF-16LE with a terminating zero.
  RegValue raw;
  ASSERT_EQ(driver_.QueryValue("Name", &raw), STATUS_SUCCESS);
  EXPECT_EQ(raw.type, RegType::kSz);
  EXPECT_EQ(raw.data, StringData("Kestrel \xE2\x82\xAC"));
}

// A typed query of a value whose stored form does not fit.
struct MismatchCase {
  const char* name;
  RegType stored_type;
  Bytes stored;
  const char* query;  // dword, qword, string, multi, binary
};

// Deriving from RegistryTest gives each parameter case its own fresh registry and driver_ handle.
class RegistryMismatchTest : public RegistryTest,
                             public testing::WithParamInterface<MismatchCase> {};

TEST_P(RegistryMismatchTest, ReportsTypeMismatch) {
  const MismatchCase& c = GetParam();
  // SetValue stores the bytes under the given type as they are. This lets the cases build data no
  // typed setter would produce, such as a two-byte kDword.
  ASSERT_EQ(driver_.SetValue("V", c.stored_type, c.stored), STATUS_SUCCESS);
  const std::string query = c.query;
  // The outputs start with marker values so the checks below can show that a failed typed query
  // leaves them unchanged.
  std::uint32_t dword = 7;
  std::uint64_t qword = 7;
  std::string text = "kept";
  std::vector<std::string> list;
  Bytes blob;
  NTSTATUS status = STATUS_SUCCESS;
  if (query == "dword") status = driver_.QueryDword("V", &dword);
  if (query == "qword") status = driver_.QueryQword("V", &qword);
  if (query == "string") status = driver_.QueryString("V", &text);
  if (query == "multi") status = driver_.QueryMultiString("V", &list);
  if (query == "binary") status = driver_.QueryBinary("V", &blob);
  EXPECT_EQ(status, STATUS_OBJECT_TYPE_MISMATCH);
  EXPECT_EQ(dword, 7u);
  EXPECT_EQ(qword, 7u);
  EXPECT_EQ(text, "kept");
  // The raw query takes any value as it is stored.
  RegValue raw;
  EXPECT_EQ(driver_.QueryValue("V", &raw), STATUS_SUCCESS);
  EXPECT_EQ(raw.data, c.stored);
}

// A typed query checks both type and size. A four-byte kBinary is refused as a dword, and a kDword
// of two or five bytes is refused. A dword is not widened to a qword, a kSz is not read as a
// multi-string, and kNone is not accepted as binary even when empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryMismatchTest,
    testing::Values(MismatchCase{"DwordOfString", RegType::kSz, StringData("1"), "dword"},
                    MismatchCase{"DwordOfBinary4", RegType::kBinary, {1, 0, 0, 0}, "dword"},
                    MismatchCase{"ShortDword", RegType::kDword, {1, 0}, "dword"},
                    MismatchCase{"LongDword", RegType::kDword, {1, 0, 0, 0, 0}, "dword"},
                    MismatchCase{"QwordOfDword", RegType::kDword, {1, 0, 0, 0}, "qword"},
                    MismatchCase{"StringOfDword", RegType::kDword, {1, 0, 0, 0}, "string"},
                    MismatchCase{"MultiOfString", RegType::kSz, StringData("a"), "multi"},
                    MismatchCase{"BinaryOfNone", RegType::kNone, {}, "binary"}),
    [](const testing::TestParamInfo<MismatchCase>& p) { return p.param.name; });

// A query of a missing value reports name-not-found and leaves the output at 13; deleting that
// value reports the same status.
TEST_F(RegistryTest, MissingValueIsNameNotFound) {
  std::uint32_t value = 13;
  EXPECT_EQ(driver_.QueryDword("BoardType", &value), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(value, 13u);
  EXPECT_EQ(driver_.DeleteValue("BoardType"), STATUS_OBJECT_NAME_NOT_FOUND);
}

// Writing "a" finds "A" by case-insensitive match. The value stays first and keeps its first
// spelling, while its type changes from kDword to kSz.
TEST_F(RegistryTest, ReplacedValueKeepsItsPlaceAndTakesTheNewType) {
  ASSERT_EQ(driver_.SetDword("A", 1), STATUS_SUCCESS);
  ASSERT_EQ(driver_.SetDword("B", 2), STATUS_SUCCESS);
  ASSERT_EQ(driver_.SetString("a", "text"), STATUS_SUCCESS);
  std::vector<RegValue> values;
  ASSERT_EQ(driver_.EnumerateValues(&values), STATUS_SUCCESS);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "A");
  EXPECT_EQ(values[0].type, RegType::kSz);
  EXPECT_EQ(values[1].name, "B");
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  ASSERT_EQ(driver_.SetString("", "default"), STATUS_SUCCESS);
  std::string text;
  EXPECT_EQ(driver_.QueryString("", &text), STATUS_SUCCESS);
  EXPECT_EQ(text, "default");
}

// CreateSubkey accepts a null output when no handle is wanted.
TEST_F(RegistryTest, SubkeysEnumerateInNameOrderValuesInCreationOrder) {
  for (const char* name : {"XBarPin1", "b", "XBarPin0", "A", "xbarpin10"}) {
    ASSERT_EQ(driver_.CreateSubkey(name, nullptr), STATUS_SUCCESS);
  }
  for (const char* name : {"z", "Y", "a"}) ASSERT_EQ(driver_.SetDword(name, 0), STATUS_SUCCESS);

  // Subkeys sort by name, ignoring case and comparing character by character, so xbarpin10 follows
  // XBarPin1 rather than being ordered by number. Values keep their creation order: z, Y, a.
  std::vector<std::string> subkeys;
  ASSERT_EQ(driver_.EnumerateSubkeys(&subkeys), STATUS_SUCCESS);
  EXPECT_EQ(subkeys, (std::vector<std::string>{"A", "b", "XBarPin0", "XBarPin1", "xbarpin10"}));
  std::vector<RegValue> values;
  ASSERT_EQ(driver_.EnumerateValues(&values), STATUS_SUCCESS);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "z");
  EXPECT_EQ(values[1].name, "Y");
  EXPECT_EQ(values[2].name, "a");
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeSubtree) {
  RegistryKey pin;
  // A path with a backslash creates the intermediate DriverData key as well.
  ASSERT_EQ(driver_.CreateSubkey("DriverData\\XBarPin0", &pin), STATUS_SUCCESS);
  ASSERT_EQ(pin.SetDword("PinType", 1), STATUS_SUCCESS);
  RegistryKey data;
  ASSERT_EQ(driver_.OpenSubkey("driverdata", &data), STATUS_SUCCESS);

  // Deleting through a handle opened with another spelling removes DriverData and its XBarPin0
  // child. The second delete then finds nothing.
  ASSERT_EQ(data.DeleteKey(), STATUS_SUCCESS);
  RegistryKey gone;
  EXPECT_EQ(driver_.OpenSubkey("DriverData", &gone), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(driver_.OpenSubkey("DriverData\\XBarPin0", &gone), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(data.DeleteKey(), STATUS_OBJECT_NAME_NOT_FOUND);

  // Handles to deleted keys fail cleanly and do not bring the key back.
  std::uint32_t value = 0;
  EXPECT_EQ(pin.QueryDword("PinType", &value), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(pin.SetDword("PinType", 2), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(data.CreateSubkey("XBarPin0", nullptr), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(driver_.OpenSubkey("DriverData", &gone), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(RegistryTest, RootsCannotBeDeleted) {
  // Deleting a root is refused with an invalid parameter and leaves the tree intact, as the open
  // of the driver key below shows.
  EXPECT_EQ(registry_.DeleteKey("HKLM"), STATUS_INVALID_PARAMETER);
  RegistryKey key;
  EXPECT_EQ(registry_.OpenKey(kDriverKey, &key), STATUS_SUCCESS);
}

// A default-constructed handle is not open, and each operation on it returns
// STATUS_INVALID_DEVICE_STATE.
TEST_F(RegistryTest, UnopenedHandleRefusesEverything) {
  RegistryKey none;
  std::uint32_t value = 0;
  EXPECT_EQ(none.QueryDword("x", &value), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(none.SetDword("x", 1), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(none.CreateSubkey("x", nullptr), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(none.DeleteKey(), STATUS_INVALID_DEVICE_STATE);
}

// Clear removes every key below the roots, including the driver key made in SetUp. HKLM still
// opens, with no subkeys.
TEST_F(RegistryTest, ClearLeavesOnlyTheRoots) {
  registry_.Clear();
  RegistryKey key;
  EXPECT_EQ(registry_.OpenKey(kDriverKey, &key), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(registry_.OpenKey("HKLM", &key), STATUS_SUCCESS);
  std::vector<std::string> subkeys;
  EXPECT_EQ(key.EnumerateSubkeys(&subkeys), STATUS_SUCCESS);
  EXPECT_TRUE(subkeys.empty());
}

// Registry::System returns the same object on each call, unlike the per-test registry_ of the
// fixture.
TEST(RegistrySystem, IsOneInstance) {
  EXPECT_EQ(&Registry::System(), &Registry::System());
}

// Each of the four threads writes Count in its own subkey 500 times and overwrites the shared
// string with 1 to 7 x characters. Every read of the shared string must come back made only of x
// characters.
TEST_F(RegistryTest, ConcurrentWritersAndReadersSeeWholeValues) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      RegistryKey own;
      ASSERT_EQ(driver_.CreateSubkey("T" + std::to_string(t), &own), STATUS_SUCCESS);
      for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(own.SetDword("Count", static_cast<std::uint32_t>(i)), STATUS_SUCCESS);
        ASSERT_EQ(
            driver_.SetString("Shared", std::string(static_cast<std::size_t>(i % 7 + 1), 'x')),
            STATUS_SUCCESS);
        std::string shared;
        ASSERT_EQ(driver_.QueryString("Shared", &shared), STATUS_SUCCESS);
        ASSERT_EQ(shared.find_first_not_of('x'), std::string::npos);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    RegistryKey own;
    ASSERT_EQ(driver_.OpenSubkey("T" + std::to_string(t), &own), STATUS_SUCCESS);
    std::uint32_t count = 0;
    EXPECT_EQ(own.QueryDword("Count", &count), STATUS_SUCCESS);
    // kRounds - 1 = 499 is the value of the last SetDword in each thread, so every thread's final
    // write must have stuck.
    EXPECT_EQ(count, static_cast<std::uint32_t>(kRounds - 1));
  }
}

}  // namespace
}  // namespace tvb
