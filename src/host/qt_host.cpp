#include "host/qt_host.h"

#include <QDate>
#include <stdexcept>

#include "kit/query/adoib_query.h"
#include "kit/query/db_geral.h"
#include "kit/ui/application.h"

namespace host {

QtHost::QtHost(kit::Application& app, HostSettings settings, QString operator_code, QString operator_name,
               PackageLoader loader)
    : app_(app),
      settings_(std::move(settings)),
      operator_code_(operator_code.toStdString()),
      operator_name_(operator_name.toStdString()),
      loader_(std::move(loader)),
      picture_(settings_.product_picture.toStdString()) {
  branch_name_ = settings_.branch_name.toStdString();
  kit::SetHost(this);
}

QtHost::~QtHost() {
  if (kit::HostInstalled() && &kit::CurrentHost() == this) kit::SetHost(nullptr);
}

std::string QtHost::NomeFiliProc() const {
  if (!branch_name_.empty() || settings_.db_uri.isEmpty()) return branch_name_;
  // Without a name in the settings, the branch table says it.
  try {
    kit::TADOIBQuery q("qryNomeFilial", &const_cast<QtHost*>(this)->dtmDBGeral());
    q.SQL = "SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL";
    q.ParamByName("P_CDFILIAL").SetAsString(settings_.branch.toStdString());
    q.Open();
    if (!q.IsEmpty()) branch_name_ = q.FieldByName("NMFILIAL").AsString();
  } catch (const std::exception&) {
    // No database or no such branch: the host shows the code alone.
  }
  return branch_name_;
}

kit::DateTime QtHost::DataProc(const std::string& branch) const {
  // One processing date for the working branch; other branches work on today.
  QDate date = QDate::currentDate();
  if (QString::fromStdString(branch) == settings_.branch && !settings_.processing_date.isEmpty()) {
    const QDate set = QDate::fromString(settings_.processing_date, QStringLiteral("dd/MM/yyyy"));
    if (set.isValid()) date = set;
  }
  return kit::DateTime{static_cast<double>(QDate(1899, 12, 30).daysTo(date))};
}

std::string QtHost::DBPict(int kind) const { return kind == 0 ? picture_.EditMask() : std::string(); }

const kit::TPictObj& QtHost::DBPictObj(int kind) const { return kind == 0 ? picture_ : no_picture_; }

void QtHost::LoadBPL(const std::string& name, const kit::Variant& start) {
  PackageLoader::Resolved resolved = loader_.Resolve(name);
  if (resolved.entry == nullptr) throw std::runtime_error(resolved.error);
  resolved.entry(start);
}

kit::DBGeral& QtHost::dtmDBGeral() {
  if (!db_) {
    if (settings_.db_uri.isEmpty()) throw std::runtime_error("O host não tem banco de dados configurado (--db).");
    // Opened on first use, so a host without reference queries never needs one.
    db_ = std::make_shared<kit::DBGeral>(settings_.db_uri.toStdString());
  }
  return *db_;
}

}  // namespace host
