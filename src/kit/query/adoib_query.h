#pragma once
// TADOIBQuery: a dialect-aware, read-only SQL query over the host's shared
// database session (dtmDBGeral). It holds its SQL up to six times: SQL
// (generic), SQL_ORACLE, SQL_MSSQL and SQL_IB as the screens were written
// for those servers, and SQL_SQLITE and SQL_POSTGRES for this system's own
// backends. The text that runs is the connected backend's own text when
// set, else the generic SQL; the Oracle, SQL Server and InterBase texts are
// kept for reference and never run on SQLite or PostgreSQL.
//
// Parameters are the ":NAME" markers of the text that runs; ParamByName
// sets a value (null allowed). Values are always bound, never spliced into
// the text. Open runs the text and keeps every row on the client as the
// content of this dataset; fields are typed from the result columns unless
// declared beforehand (AddField with labels and widths), in which case the
// columns are matched by name. Every field is read-only to the controls.
//
// Single-threaded. The session must outlive open queries' Open calls only
// (rows are copied).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/dataset.h"

namespace kit {

class DBGeral;

class TADOIBQuery : public ClientDataSet {
 public:
  // Without a session, Open uses the installed host's dtmDBGeral.
  explicit TADOIBQuery(std::string name, DBGeral* session = nullptr);

  void SetSession(DBGeral* session) { session_ = session; }

  // Texts by dialect. Setting a text (re)reads its parameters.
  std::string SQL, SQL_ORACLE, SQL_MSSQL, SQL_IB, SQL_SQLITE, SQL_POSTGRES;

  // The text that runs on `session` (see the class comment).
  const std::string& TextFor(const DBGeral& session) const;
  // Names of the ":NAME" parameters of a text, in order of first use.
  static std::vector<std::string> ParamNames(std::string_view text);

  class Param {
   public:
    const std::string& Name() const { return name_; }
    const Variant& Value() const { return value_; }
    void SetValue(Variant v) { value_ = std::move(v); }
    void SetAsString(std::string s) { value_ = Variant(std::move(s)); }
    void SetAsFloat(double d) { value_ = Variant(d); }
    void SetAsInteger(std::int64_t i) { value_ = Variant(i); }
    void SetAsDateTime(DateTime d) { value_ = Variant(d); }
    void Clear() { value_ = Variant(); }

   private:
    friend class TADOIBQuery;
    std::string name_;
    Variant value_;
  };
  // Case-insensitive; a parameter unknown to every text throws DataSetError.
  Param& ParamByName(std::string_view name);

  // Runs BeforeOpen (which may still set parameters), the text, then the
  // open events of the dataset; throws DataSetError with the database's
  // message when the text fails.
  void Open();
  // Close and Open.
  void Requery() {
    Close();
    Open();
  }

 private:
  void CollectParams();
  DBGeral* session_;
  std::map<std::string, Param> params_;  // upper-case name
};

}  // namespace kit
