#include "kit/query/adoib_query.h"

#include <soci/soci.h>

#include <cmath>
#include <ctime>
#include <deque>

#include "kit/data/format.h"
#include "kit/host/host.h"
#include "kit/query/db_geral.h"
#include "kit/ui/utf8.h"

namespace kit {
namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Days since 1899-12-30 <-> struct tm (civil calendar).
std::tm ToTm(DateTime d) {
  std::tm t{};
  DateParts p = DecodeDate(d);
  TimeParts tp = DecodeTime(d);
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = tp.hour;
  t.tm_min = tp.minute;
  t.tm_sec = tp.second;
  return t;
}

DateTime FromTm(const std::tm& t) {
  DateTime d = EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  d.days += EncodeTime(t.tm_hour, t.tm_min, t.tm_sec).days;
  return d;
}

}  // namespace

TADOIBQuery::TADOIBQuery(std::string name, DBGeral* session) : ClientDataSet(std::move(name)), session_(session) {}

const std::string& TADOIBQuery::TextFor(const DBGeral& session) const {
  const std::string& own = session.Dialect() == DbDialect::SQLite ? SQL_SQLITE : SQL_POSTGRES;
  return own.empty() ? SQL : own;
}

std::vector<std::string> TADOIBQuery::ParamNames(std::string_view text) {
  std::vector<std::string> out;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c != ':') continue;
    if (i + 1 < text.size() && text[i + 1] == ':') {  // PostgreSQL cast
      ++i;
      continue;
    }
    if (i > 0 && IsNameChar(text[i - 1])) continue;
    size_t j = i + 1;
    while (j < text.size() && IsNameChar(text[j])) ++j;
    if (j == i + 1) continue;
    std::string name(text.substr(i + 1, j - i - 1));
    bool seen = false;
    for (const auto& n : out)
      if (utf8::Upper(n) == utf8::Upper(name)) seen = true;
    if (!seen) out.push_back(name);
    i = j - 1;
  }
  return out;
}

void TADOIBQuery::CollectParams() {
  for (const std::string* t : {&SQL, &SQL_ORACLE, &SQL_MSSQL, &SQL_IB, &SQL_SQLITE, &SQL_POSTGRES})
    for (const std::string& n : ParamNames(*t)) {
      std::string key = utf8::Upper(n);
      if (!params_.count(key)) params_[key].name_ = n;
    }
}

TADOIBQuery::Param& TADOIBQuery::ParamByName(std::string_view name) {
  CollectParams();
  auto it = params_.find(utf8::Upper(name));
  if (it == params_.end()) throw DataSetError(Name() + ": Parameter '" + std::string(name) + "' not found");
  return it->second;
}

void TADOIBQuery::Open() {
  if (Active()) return;
  DBGeral& db = session_ ? *session_ : CurrentHost().dtmDBGeral();
  // BeforeOpen runs before the text does (it may set parameters); the
  // reopen inside SetData then runs without it.
  Event before_open = BeforeOpen;
  if (before_open) before_open(*this);
  struct Restore {
    Event& slot;
    Event saved;
    ~Restore() { slot = std::move(saved); }
  } restore{BeforeOpen, std::move(before_open)};
  BeforeOpen = nullptr;
  const std::string& text = TextFor(db);
  if (text.empty()) throw DataSetError(Name() + ": no SQL text for this database");
  CollectParams();

  DataPacket packet;
  try {
    soci::session& sql = db.Session();
    soci::row row;
    soci::statement st(sql);
    st.exchange(soci::into(row));
    // Bound values live here until the statement has run; deques keep
    // their addresses as they grow.
    std::deque<std::string> strings;
    std::deque<double> doubles;
    std::deque<long long> ints;
    std::deque<std::tm> dates;
    std::deque<soci::indicator> inds;
    for (const std::string& name : ParamNames(text)) {
      const Variant& v = params_[utf8::Upper(name)].value_;
      inds.push_back(v.IsNull() ? soci::i_null : soci::i_ok);
      soci::indicator& ind = inds.back();
      switch (v.type()) {
        case Variant::Type::Integer:
        case Variant::Type::Boolean:
          ints.push_back(v.AsInteger());
          st.exchange(soci::use(ints.back(), ind, name));
          break;
        case Variant::Type::Double:
          doubles.push_back(v.AsFloat());
          st.exchange(soci::use(doubles.back(), ind, name));
          break;
        case Variant::Type::DateTime:
          dates.push_back(ToTm(v.AsDateTime()));
          st.exchange(soci::use(dates.back(), ind, name));
          break;
        default:
          strings.push_back(v.AsString());
          st.exchange(soci::use(strings.back(), ind, name));
          break;
      }
    }
    st.alloc();
    st.prepare(text);
    st.define_and_bind();
    bool more = st.execute(true);
    bool described = false;
    while (more) {
      if (!described) {
        for (std::size_t i = 0; i < row.size(); ++i) {
          const soci::column_properties& p = row.get_properties(i);
          FieldDef def;
          def.name = utf8::Upper(p.get_name());
          switch (p.get_data_type()) {
            case soci::dt_double: def.type = FieldType::Float; break;
            case soci::dt_integer:
            case soci::dt_long_long:
            case soci::dt_unsigned_long_long: def.type = FieldType::Integer; break;
            case soci::dt_date: def.type = FieldType::DateTime; break;
            default: def.type = FieldType::String; break;
          }
          packet.fields.push_back(def);
        }
        described = true;
      }
      Row r;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (row.get_indicator(i) == soci::i_null) {
          r.emplace_back();
          continue;
        }
        switch (row.get_properties(i).get_data_type()) {
          case soci::dt_double: r.emplace_back(row.get<double>(i)); break;
          case soci::dt_integer: r.emplace_back(static_cast<std::int64_t>(row.get<int>(i))); break;
          case soci::dt_long_long: r.emplace_back(static_cast<std::int64_t>(row.get<long long>(i))); break;
          case soci::dt_unsigned_long_long:
            r.emplace_back(static_cast<std::int64_t>(row.get<unsigned long long>(i)));
            break;
          case soci::dt_date: r.emplace_back(FromTm(row.get<std::tm>(i))); break;
          default: r.emplace_back(row.get<std::string>(i)); break;
        }
      }
      // Field strings are sized to the longest value seen.
      for (std::size_t i = 0; i < r.size() && i < packet.fields.size(); ++i)
        if (packet.fields[i].type == FieldType::String)
          packet.fields[i].size = std::max<int>(packet.fields[i].size, static_cast<int>(r[i].AsString().size()));
      packet.rows.push_back(std::move(r));
      more = st.fetch();
    }
  } catch (const soci::soci_error& e) {
    throw DataSetError(Name() + ": " + e.get_error_message());
  }
  // Declared fields keep their definitions; without any, the result's are
  // taken, and an empty result with no declared fields opens no columns.
  if (FieldCount() == 0 && packet.fields.empty()) {
    FieldDef def;
    def.name = "RESULT";
    packet.fields.push_back(def);
  }
  for (FieldDef& f : packet.fields)
    if (f.type == FieldType::String && f.size == 0) f.size = 1;
  SetData(Variant(std::move(packet)));
  for (Field* f : Fields()) f->SetReadOnly(true);
}

}  // namespace kit
