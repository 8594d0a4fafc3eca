/*
 * Gives the dataset tests their shared tools: hooks that log events as they fire, one-line text
 * dumps of datasets and packets, and a small product table with a routine to fill it. The dumps
 * let a single string comparison cover the whole content, with null spelled out so that it differs
 * from empty text. DefineProducts only adds fields, so the caller must open the dataset before
 * calling AddProducts. The event hooks hold a reference to the caller's log and a pointer to its
 * tester, so both must live as long as events can still fire.
 */
#include "dataset_tester.h"

#include <tuple>

namespace kit::test {

// Handlers assigned before the call keep working inside the wrapper; one assigned afterwards
// replaces the wrapper and is no longer logged.
void RecordEvents(ClientDataSet& ds, std::vector<std::string>& log, const DataSetTester* tester) {
  // Pairing a pointer to member with its name lets one loop wrap all handlers. An event must be
  // listed in this table to be recorded.
  struct Entry {
    ClientDataSet::Event ClientDataSet::*member;
    const char* name;
  };
  static const Entry kEntries[] = {
      {&ClientDataSet::BeforeOpen, "BeforeOpen"},     {&ClientDataSet::AfterOpen, "AfterOpen"},
      {&ClientDataSet::BeforeClose, "BeforeClose"},   {&ClientDataSet::AfterClose, "AfterClose"},
      {&ClientDataSet::BeforeInsert, "BeforeInsert"}, {&ClientDataSet::OnNewRecord, "OnNewRecord"},
      {&ClientDataSet::AfterInsert, "AfterInsert"},   {&ClientDataSet::BeforeEdit, "BeforeEdit"},
      {&ClientDataSet::AfterEdit, "AfterEdit"},       {&ClientDataSet::BeforePost, "BeforePost"},
      {&ClientDataSet::AfterPost, "AfterPost"},       {&ClientDataSet::BeforeCancel, "BeforeCancel"},
      {&ClientDataSet::AfterCancel, "AfterCancel"},   {&ClientDataSet::BeforeDelete, "BeforeDelete"},
      {&ClientDataSet::AfterDelete, "AfterDelete"},   {&ClientDataSet::BeforeScroll, "BeforeScroll"},
      {&ClientDataSet::AfterScroll, "AfterScroll"},
  };
  for (const auto& e : kEntries) {
    ClientDataSet::Event old = ds.*e.member;
    const char* name = e.name;
    // The previous handler is copied into the lambda, since the member it came from is being
    // overwritten here.
    ds.*e.member = [old, name, &log, tester](ClientDataSet& d) {
      log.push_back(name);
      // Checking comes before the old handler, so the invariants are tested on the state the
      // dataset itself produced.
      if (tester) tester->Check(name);
      if (old) old(d);
    };
  }
}

std::string Dump(ClientDataSet& ds, const std::string& fields) {
  std::vector<Field*> fs;
  std::size_t start = 0;
  while (start <= fields.size()) {
    auto semi = fields.find(';', start);
    // For the last name semi is npos and the length becomes huge; substr clamps it to the end of
    // the text. "A;B" thus gives "A" and then "B".
    fs.push_back(&ds.FieldByName(fields.substr(start, semi - start)));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  std::string out;
  for (int r = 1; r <= ds.RecordCount(); ++r) {
    if (r > 1) out += "; ";
    for (std::size_t i = 0; i < fs.size(); ++i) {
      if (i) out += "|";
      // Rows are read by number, so the dump needs no cursor movement and calls nothing that would
      // scroll.
      const Variant& v = ds.ValueAt(r, *fs[i]);
      out += v.IsNull() ? "null" : fs[i]->FormatValue(v, false);
    }
  }
  return out;
}

namespace {
std::string RowText(const Row& row) {
  std::string s = "[";
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) s += "|";
    // No Field is involved here, so text comes from the Variant itself: 1.5 prints with a point,
    // where Dump prints "1,5".
    s += row[i].IsNull() ? "null" : row[i].AsString();
  }
  return s + "]";
}
}  // namespace

std::string DumpPacket(const Variant& v) {
  const DataPacket& p = v.AsPacket();
  std::string out;
  for (std::size_t r = 0; r < p.rows.size(); ++r) {
    if (r) out += "; ";
    if (p.IsDelta()) {
      // The kind's numeric value is the index into this string, so the letters must stay in the
      // order of the ChangeKind enumerators.
      static const char* kLetters = "UIMD";
      out += kLetters[static_cast<int>(p.kinds[r])];
    }
    out += RowText(p.rows[r]);
    if (p.IsDelta() && p.kinds[r] == ChangeKind::Modified) out += "<-" + RowText(p.originals[r]);
  }
  return out;
}

void DefineProducts(ClientDataSet& ds) {
  ds.AddField({"CDPRODUTO", FieldType::String, 10, "", false, false, false});
  ds.AddField({"NMPRODUTO", FieldType::String, 20, "Produto", false, false, false});
  ds.AddField({"QTDE", FieldType::Float, 0, "Qtde.", false, false, false});
  ds.AddField({"DTRET", FieldType::DateTime, 0, "Dt. Retirada", false, false, false});
  ds.AddField({"IDCHECK", FieldType::String, 1, "", true, false, false});
  ds.AddField({"NRSEQ", FieldType::Integer, 0, "", true, false, false});
}

void AddProducts(ClientDataSet& ds, const std::vector<std::tuple<std::string, std::string, double>>& rows) {
  // Numbering continues from the rows already there: a call on a dataset with 3 records starts at
  // 4. DTRET is never set and stays null.
  int seq = ds.RecordCount();
  for (const auto& [code, name, qty] : rows) {
    ds.Append();
    ds.FieldByName("CDPRODUTO").SetAsString(code);
    ds.FieldByName("NMPRODUTO").SetAsString(name);
    ds.FieldByName("QTDE").SetAsFloat(qty);
    ds.FieldByName("IDCHECK").SetAsString("N");
    ds.FieldByName("NRSEQ").SetAsInteger(++seq);
    ds.Post();
  }
}

}  // namespace kit::test
