// Statements of many rows: every row goes in exactly once whatever the
// count (slices of 64 and powers of two), and with Repeat::Last an UPDATE
// ... FROM (VALUES ...) and a SELECT joined to the tuples answer as without
// it, the last slice filled up to its power of two instead of split.

#include <map>
#include <string>

#include "harness.h"
#include "server/db/batch.h"

namespace server::testing {
namespace {

class BatchTest : public ServerTest {};

TEST_P(BatchTest, EveryRowOnceInAsFewStatementsAsTheSlicesAllow) {
  Db().Raw("CREATE TABLE B (K VARCHAR(10) PRIMARY KEY, Q DOUBLE PRECISION NOT NULL)");
  struct Case {
    std::size_t rows;
    db::Repeat repeat;
    int statements;  // per pass
  };
  int round = 0;
  for (const Case& c : {Case{1, db::Repeat::None, 1}, Case{10, db::Repeat::None, 2}, Case{10, db::Repeat::Last, 1},
                        Case{64, db::Repeat::Last, 1}, Case{75, db::Repeat::None, 4},
                        Case{75, db::Repeat::Last, 2}}) {
    ++round;
    auto key = [&](std::size_t i) { return std::to_string(round) + "-" + std::to_string(i); };
    int statements = 0;
    // The service's own statements (its heartbeat) may run meanwhile.
    db::SetStatementObserver([&](std::string_view sql, const std::vector<kit::Variant>&) {
      for (const char* mine : {"INSERT INTO B ", "UPDATE B ", "SELECT B.K"})
        if (sql.rfind(mine, 0) == 0) ++statements;
    });
    db::ExecBatched(Db(), "INSERT INTO B (K, Q) VALUES ", "", 2, c.rows,
                    [&](std::size_t i, std::vector<kit::Variant>& out) { out.insert(out.end(), {key(i), 1.0}); });
    db::ExecBatched(
        Db(), "UPDATE B SET Q = Q + V.column2 FROM (VALUES ", ") AS V WHERE B.K = V.column1",
        "(?, CAST(? AS DOUBLE PRECISION))", c.rows,
        [&](std::size_t i, std::vector<kit::Variant>& out) { out.insert(out.end(), {key(i), 0.5 * double(i)}); },
        c.repeat);
    const db::Rows read = db::QueryBatched(
        Db(), "SELECT B.K, B.Q FROM (VALUES ", ") AS V CROSS JOIN B WHERE B.K = V.column1", "(?)", c.rows,
        [&](std::size_t i, std::vector<kit::Variant>& out) { out.push_back(key(i)); }, c.repeat);
    db::SetStatementObserver(nullptr);
    const int inserts = static_cast<int>(c.rows / 64 + __builtin_popcountll(c.rows % 64));
    EXPECT_EQ(inserts + 2 * c.statements, statements) << c.rows;

    std::map<std::string, double> got;
    for (const auto& r : read) got[r[0].AsString()] = r[1].AsFloat();
    ASSERT_EQ(c.rows, got.size()) << c.rows;
    for (std::size_t i = 0; i < c.rows; ++i) EXPECT_DOUBLE_EQ(1.0 + 0.5 * double(i), got[key(i)]) << key(i);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

}  // namespace
}  // namespace server::testing
