// Rows read straight into a packet's row store give the packet the rows of
// variants give: the same cells by type from each driver, and the same
// conversions to the layout (numbers from texts, texts cut to their width
// inside a UTF-8 character, integers into float fields, nulls kept).

#include <string>

#include "harness.h"
#include "server/service/packets.h"

namespace server::testing {
namespace {

class QueryTableTest : public ServerTest {};

TEST_P(QueryTableTest, ThePacketOfTheRowStoreIsThePacketOfTheVariantRows) {
  Db().Raw("CREATE TABLE T (K INTEGER, I BIGINT, R DOUBLE PRECISION, S VARCHAR(40), N VARCHAR(10))");
  struct Line {
    std::int64_t k;
    kit::Variant i, r, s, n;
  };
  const Line lines[] = {
      {1, kit::Variant(std::int64_t{7}), kit::Variant(2.5), kit::Variant("ação"), kit::Variant("12,5")},
      {2, kit::Variant(), kit::Variant(), kit::Variant(), kit::Variant()},
      {3, kit::Variant(std::int64_t{-9000000000}), kit::Variant(-0.125), kit::Variant("açãoçãoçãoção longa"),
       kit::Variant("3")},
      {4, kit::Variant(std::int64_t{0}), kit::Variant(1e15), kit::Variant(""), kit::Variant(" ")},
  };
  for (const Line& l : lines)
    Db().Exec("INSERT INTO T (K, I, R, S, N) VALUES (?, ?, ?, ?, ?)", {kit::Variant(l.k), l.i, l.r, l.s, l.n});

  const std::string sql = "SELECT I, R, S, N, I, R, S FROM T ORDER BY K";
  const db::Rows variants = Db().Query(sql);
  kit::RowTable table = Db().QueryTable(sql);
  ASSERT_EQ(table.size(), std::size(lines));
  EXPECT_TRUE(table == kit::RowTable(variants));

  // Every conversion MakePacket makes: the integer and the real as floats
  // and texts, the texts cut at 6 characters, a text read as a number.
  const rpc::WireLayout layout{"cdsT",
                               {{"I", kit::FieldType::Integer, 0},
                                {"R", kit::FieldType::Float, 0},
                                {"S", kit::FieldType::String, 6},
                                {"N", kit::FieldType::Float, 0},
                                {"IF", kit::FieldType::Float, 0},
                                {"RS", kit::FieldType::String, 10},
                                {"SW", kit::FieldType::String, 40}}};
  const kit::DataPacket from_rows = MakePacket(layout, variants);
  const kit::DataPacket from_table = MakePacketFromTable(layout, std::move(table));
  EXPECT_EQ(from_table.fields, from_rows.fields);
  EXPECT_TRUE(from_table.rows == from_rows.rows);
  EXPECT_EQ(Dump(from_table),
            "7|2.5|ação|12.5|7|2.5|ação\n"
            "null|null|null|null|null|null|null\n"
            "-9000000000|-0.125|açãoçã|3|-9000000000|-0.125|açãoçãoçãoção longa\n"
            "0|1e+15||0|0|1e+15|\n");
  EXPECT_EQ(from_table.rows[0][4].type(), kit::Variant::Type::Double);
  EXPECT_EQ(from_table.rows[0][5].type(), kit::Variant::Type::String);
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryTableTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql),
                         BackendName);

}  // namespace
}  // namespace server::testing
