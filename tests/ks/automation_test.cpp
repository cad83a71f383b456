// Property and method requests as an application sends them: the framework's size checks,
// unknown sets and ids, support queries, node properties and methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ks/automation_dispatch.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "tests/ks/ks_fixture.h"

namespace tvb::ks {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every request built here addresses the dummy driver's filter property set.
Bytes Request(std::uint32_t id, std::uint32_t flags) {
  return RequestBytes(dummy::kPropertySet, id, flags);
}

// Appends zeroed bytes after the header so a request reaches an item's minimum size; kIndexed, for
// example, needs 28 bytes, the 24-byte header plus a 4-byte index.
Bytes WithTail(Bytes request, std::size_t tail) {
  request.resize(request.size() + tail, 0);
  return request;
}

Bytes Le32(std::uint32_t value) {
  Bytes bytes(4);
  StoreLe32(bytes, 0, value);
  return bytes;
}

// Every test gets a plugged dummy board and one open capture filter; returned_ holds the byte
// count from the most recent request.
class AutomationTest : public KsTest {
 protected:
  void SetUp() override {
    KsTest::SetUp();
    PlugBoard();
    filter_ = OpenCapture();
    ASSERT_NE(filter_, nullptr);
  }

  // Property and Method both write the byte count into returned_, overwriting whatever the
  // previous call left there.
  NTSTATUS Property(const Bytes& request, Bytes& data) {
    return filter_->Property(request, data, &returned_);
  }
  NTSTATUS Method(const Bytes& request, Bytes& data) {
    return filter_->Method(request, data, &returned_);
  }

  std::unique_ptr<FilterHandle> filter_;
  std::size_t returned_ = 0;
};

struct PropertyCase {
  const char* name;
  // The full request bytes, header included.
  Bytes request;
  // The data buffer's length; 0 makes the buffer empty, which asks for the size.
  std::size_t data_size;
  NTSTATUS status;
  // The byte count the framework must report: the size needed, or 0 when the request is refused
  // outright.
  std::size_t returned;
};

TEST_F(AutomationTest, FrameworkChecksBeforeTheHandler) {
  const PropertyCase cases[] = {
      {"get", Request(dummy::kValue, KSPROPERTY_TYPE_GET), 4, STATUS_SUCCESS, 4},
      {"get into a larger buffer", Request(dummy::kValue, KSPROPERTY_TYPE_GET), 16, STATUS_SUCCESS,
       4},
      {"header cut short", Bytes(20, 0), 4, STATUS_BUFFER_TOO_SMALL, 0},
      {"request below the item's minimum", Request(dummy::kIndexed, KSPROPERTY_TYPE_GET), 8,
       STATUS_BUFFER_TOO_SMALL, 0},
      {"data below the minimum", Request(dummy::kValue, KSPROPERTY_TYPE_GET), 2,
       STATUS_BUFFER_TOO_SMALL, 4},
      {"size query", Request(dummy::kValue, KSPROPERTY_TYPE_GET), 0, STATUS_BUFFER_OVERFLOW, 4},
      {"set without data", Request(dummy::kValue, KSPROPERTY_TYPE_SET), 0, STATUS_BUFFER_TOO_SMALL,
       4},
      {"unknown set", RequestBytes(KSNAME_Filter, 0, KSPROPERTY_TYPE_GET), 4, STATUS_NOT_FOUND, 0},
      {"unknown id", Request(9, KSPROPERTY_TYPE_GET), 4, STATUS_NOT_FOUND, 0},
      {"item without a get handler", Request(dummy::kNoHandler, KSPROPERTY_TYPE_GET), 4,
       STATUS_NOT_FOUND, 0},
      {"set of a read-only item", WithTail(Request(dummy::kIndexed, KSPROPERTY_TYPE_SET), 4), 8,
       STATUS_NOT_FOUND, 0},
      {"neither get nor set", Request(dummy::kValue, 0), 4, STATUS_INVALID_PARAMETER, 0},
      {"get and set at once", Request(dummy::kValue, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET), 4,
       STATUS_INVALID_PARAMETER, 0},
      {"set support", Request(0, KSPROPERTY_TYPE_SETSUPPORT), 0, STATUS_SUCCESS, 0},
      {"set support of an unknown set", RequestBytes(KSNAME_Filter, 0, KSPROPERTY_TYPE_SETSUPPORT),
       0, STATUS_NOT_FOUND, 0},
      {"set support of a node's set",
       RequestBytes(dummy::kNodePropertySet, 0, KSPROPERTY_TYPE_SETSUPPORT), 0, STATUS_SUCCESS, 0},
      {"node item without the node", RequestBytes(dummy::kNodePropertySet, 0, KSPROPERTY_TYPE_GET),
       4, STATUS_BUFFER_TOO_SMALL, 0},
      {"topology flag on a short request",
       RequestBytes(dummy::kNodePropertySet, 0, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY), 4,
       STATUS_BUFFER_TOO_SMALL, 0},
  };
  for (const PropertyCase& c : cases) {
    Bytes data(c.data_size);
    // Starting from 99 lets a case that expects 0 prove the framework actually wrote the count
    // rather than leaving it alone.
    returned_ = 99;
    EXPECT_EQ(Property(c.request, data), c.status) << c.name;
    EXPECT_EQ(returned_, c.returned) << c.name;
  }
}

TEST_F(AutomationTest, ValuesBelongToTheFilterInstance) {
  // The value lives in the FilterContext made at filter creation, so only this handle's filter
  // sees it.
  Bytes value = Le32(0x12345678);
  ASSERT_EQ(Property(Request(dummy::kValue, KSPROPERTY_TYPE_SET), value), STATUS_SUCCESS);
  EXPECT_EQ(returned_, 0u);
  Bytes data(4);
  ASSERT_EQ(Property(Request(dummy::kValue, KSPROPERTY_TYPE_GET), data), STATUS_SUCCESS);
  EXPECT_EQ(data, Le32(0x12345678));

  // A second open builds a fresh context whose value still reads 0, even though the first filter
  // holds 0x12345678.
  std::unique_ptr<FilterHandle> other = OpenCapture();
  ASSERT_EQ(other->Property(Request(dummy::kValue, KSPROPERTY_TYPE_GET), data, &returned_),
            STATUS_SUCCESS);
  EXPECT_EQ(data, Le32(0));
}

TEST_F(AutomationTest, HandlerReadsTheBytesAfterTheHeaderAndReturnsItsStatus) {
  // The index follows the 24-byte header, bringing the request to kIndexed's 28-byte minimum.
  Bytes request = Request(dummy::kIndexed, KSPROPERTY_TYPE_GET);
  const Bytes index = Le32(21);
  request.insert(request.end(), index.begin(), index.end());
  Bytes data(8);
  ASSERT_EQ(Property(request, data), STATUS_SUCCESS);
  EXPECT_EQ(returned_, 8u);
  // GetIndexed echoes the index and then writes it doubled: 21 gives 21 and 42.
  EXPECT_EQ(LoadLe32(data, 0), 21u);
  EXPECT_EQ(LoadLe32(data, 4), 42u);

  Bytes level = Le32(101);
  // SetLevel refuses anything above 100, and its status reaches the caller unchanged.
  EXPECT_EQ(Property(Request(dummy::kLevel, KSPROPERTY_TYPE_SET), level), STATUS_INVALID_PARAMETER);
}

TEST_F(AutomationTest, BasicSupportReportsAccessAndTheDescriptionWithItsMembers) {
  const Bytes basic = Request(dummy::kLevel, KSPROPERTY_TYPE_BASICSUPPORT);
  // 40-byte description, two member lists of 16 + 16 and 16 + 4 bytes.
  constexpr std::size_t kTotal = 40 + 32 + 20;

  // An empty buffer is a size query: STATUS_BUFFER_OVERFLOW, with the whole 92-byte description as
  // the size needed.
  Bytes none;
  EXPECT_EQ(Property(basic, none), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(returned_, kTotal);

  // A 4-byte buffer receives only the access flags, which come from which handlers the item has.
  Bytes access(4);
  ASSERT_EQ(Property(basic, access), STATUS_SUCCESS);
  EXPECT_EQ(returned_, 4u);
  EXPECT_EQ(LoadLe32(access, 0), KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET);
  // The item's minimum request size holds for support queries too.
  EXPECT_EQ(Property(Request(dummy::kIndexed, KSPROPERTY_TYPE_BASICSUPPORT), access),
            STATUS_BUFFER_TOO_SMALL);
  ASSERT_EQ(Property(WithTail(Request(dummy::kIndexed, KSPROPERTY_TYPE_BASICSUPPORT), 4), access),
            STATUS_SUCCESS);
  EXPECT_EQ(LoadLe32(access, 0), KSPROPERTY_TYPE_GET);

  // A 40-byte buffer receives only the description header: the total size at offset 4, the 24-byte
  // type identifier at offset 8, and the member list count at offset 32.
  Bytes header(40);
  ASSERT_EQ(Property(basic, header), STATUS_SUCCESS);
  EXPECT_EQ(returned_, 40u);
  EXPECT_EQ(LoadLe32(header, 4), kTotal);
  EXPECT_EQ(Identifier::FromBytes(std::span<const std::uint8_t, 24>(header.data() + 8, 24)),
            (Identifier{KSPROPTYPESETID_General, VT_I4, 0}));
  EXPECT_EQ(LoadLe32(header, 32), 2u);

  Bytes full(kTotal);
  ASSERT_EQ(Property(basic, full), STATUS_SUCCESS);
  EXPECT_EQ(returned_, kTotal);
  // Ranges: header (flags, size, count, flags), then the stepping: delta 5, 0 to 100.
  EXPECT_EQ(Bytes(full.begin() + 40, full.begin() + 72),
            (Bytes{1, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0,   0, 0, 0,
                   5, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0}));
  // Default value list: 50.
  EXPECT_EQ(Bytes(full.begin() + 72, full.end()),
            (Bytes{3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0}));

  // An item without values: the general type with no value type and no member lists.
  ASSERT_EQ(Property(Request(dummy::kValue, KSPROPERTY_TYPE_BASICSUPPORT), header), STATUS_SUCCESS);
  // With no values, the total is the header alone, and the identifier's second field (offset 24)
  // is VT_ILLEGAL.
  EXPECT_EQ(LoadLe32(header, 4), 40u);
  EXPECT_EQ(LoadLe32(header, 24), VT_ILLEGAL);
  EXPECT_EQ(LoadLe32(header, 32), 0u);
}

TEST_F(AutomationTest, NodePropertiesCarryTheNodeToTheHandler) {
  // Node requests carry a node id, and the two nodes keep separate slots in the filter's
  // node_values.
  const auto node_request = [](std::uint32_t flags, std::uint32_t node) {
    return NodeRequestBytes(dummy::kNodePropertySet, dummy::kNodeValue, flags, node);
  };
  Bytes seven = Le32(7);
  Bytes three = Le32(3);
  ASSERT_EQ(Property(node_request(KSPROPERTY_TYPE_SET, 1), seven), STATUS_SUCCESS);
  ASSERT_EQ(Property(node_request(KSPROPERTY_TYPE_SET, 0), three), STATUS_SUCCESS);
  Bytes data(4);
  ASSERT_EQ(Property(node_request(KSPROPERTY_TYPE_GET, 1), data), STATUS_SUCCESS);
  EXPECT_EQ(data, Le32(7));
  ASSERT_EQ(Property(node_request(KSPROPERTY_TYPE_GET, 0), data), STATUS_SUCCESS);
  EXPECT_EQ(data, Le32(3));
  // The handler, not the framework, refuses a node it does not serve, and a request that
  // names no node.
  EXPECT_EQ(Property(node_request(KSPROPERTY_TYPE_GET, 5), data), STATUS_INVALID_DEVICE_REQUEST);
  const Bytes without_node =
      WithTail(RequestBytes(dummy::kNodePropertySet, dummy::kNodeValue, KSPROPERTY_TYPE_GET), 8);
  EXPECT_EQ(Property(without_node, data), STATUS_INVALID_DEVICE_REQUEST);
}

TEST_F(AutomationTest, MethodsRunWithTheirDataBuffers) {
  const Bytes read = RequestBytes(dummy::kMethodSet, dummy::kReadValue, KSMETHOD_TYPE_READ);
  const Bytes add = RequestBytes(dummy::kMethodSet, dummy::kAddToValue, KSMETHOD_TYPE_WRITE);
  Bytes none;
  // The read method answers an empty buffer itself.
  EXPECT_EQ(Method(read, none), STATUS_MORE_ENTRIES);
  EXPECT_EQ(returned_, 4u);
  // The write method needs its four bytes; an empty buffer is no size query for it.
  EXPECT_EQ(Method(add, none), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(returned_, 4u);

  Bytes five = Le32(5);
  // Both adds land in the same filter context: 0 + 5 + 5 = 10.
  ASSERT_EQ(Method(add, five), STATUS_SUCCESS);
  ASSERT_EQ(Method(add, five), STATUS_SUCCESS);
  Bytes data(4);
  ASSERT_EQ(Method(read, data), STATUS_SUCCESS);
  EXPECT_EQ(data, Le32(10));
}

TEST_F(AutomationTest, MethodSupportQueriesAndUnknownMethods) {
  Bytes flags(4);
  ASSERT_EQ(Method(RequestBytes(dummy::kMethodSet, dummy::kAddToValue, KSMETHOD_TYPE_BASICSUPPORT),
                   flags),
            STATUS_SUCCESS);
  // Basic support answers with the item's flags; this item is WRITE only.
  EXPECT_EQ(flags, Le32(KSMETHOD_TYPE_WRITE));
  Bytes none;
  EXPECT_EQ(
      Method(RequestBytes(dummy::kMethodSet, dummy::kReadValue, KSMETHOD_TYPE_BASICSUPPORT), none),
      STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(returned_, 4u);
  EXPECT_EQ(Method(RequestBytes(dummy::kMethodSet, 0, KSMETHOD_TYPE_SETSUPPORT), none),
            STATUS_SUCCESS);
  // The property set is no method set, so a method support query on it is not found.
  EXPECT_EQ(Method(RequestBytes(dummy::kPropertySet, 0, KSMETHOD_TYPE_SETSUPPORT), none),
            STATUS_NOT_FOUND);
  EXPECT_EQ(Method(RequestBytes(dummy::kMethodSet, 7, KSMETHOD_TYPE_NONE), none), STATUS_NOT_FOUND);
  // 23 bytes is one short of the 24-byte header.
  EXPECT_EQ(Method(Bytes(23, 0), none), STATUS_BUFFER_TOO_SMALL);
}

}  // namespace
}  // namespace tvb::ks
