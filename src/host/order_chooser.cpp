#include "host/order_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace host {

OrderChooser::OrderChooser(kit::ServerResult orders, int module, bool from_weighing, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frmEscolheOrdem"));
  setWindowTitle(QStringLiteral("Ordem Produção"));
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("grdOrdens"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);

  module_combo_ = new QComboBox(this);
  module_combo_->addItem(QStringLiteral("59 - Apontamento de produção"), 59);
  module_combo_->addItem(QStringLiteral("74 - Pesagem"), 74);
  module_combo_->setCurrentIndex(module == 74 ? 1 : 0);
  weighing_check_ = new QCheckBox(QStringLiteral("Aberta pela confirmação de pesagem"), this);
  weighing_check_->setChecked(from_weighing);

  auto* options = new QHBoxLayout;
  options->addWidget(new QLabel(QStringLiteral("Módulo:"), this));
  options->addWidget(module_combo_);
  options->addStretch();
  options->addWidget(weighing_check_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Abrir"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(table_);
  layout->addLayout(options);
  layout->addWidget(buttons);
  resize(720, 420);
  Fill(orders);
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!packet_.rows.empty());
}

void OrderChooser::Fill(const kit::ServerResult& orders) {
  if (!orders.ok()) {
    message_->setText(QString::fromStdString(orders.error->message));
    return;
  }
  if (!orders.value.IsPacket()) {
    message_->setText(QStringLiteral("O servidor não devolveu a lista de ordens de produção."));
    return;
  }
  packet_ = orders.value.AsPacket();
  std::vector<int> shown;
  QStringList titles;
  for (std::size_t i = 0; i < packet_.fields.size(); ++i) {
    const auto& f = packet_.fields[i];
    if (f.hidden) continue;
    shown.push_back(static_cast<int>(i));
    titles << QString::fromStdString(f.label.empty() ? f.name : f.label);
  }
  table_->setColumnCount(static_cast<int>(shown.size()));
  table_->setHorizontalHeaderLabels(titles);
  table_->setRowCount(static_cast<int>(packet_.rows.size()));
  for (std::size_t r = 0; r < packet_.rows.size(); ++r) {
    for (std::size_t c = 0; c < shown.size(); ++c) {
      table_->setItem(static_cast<int>(r), static_cast<int>(c),
                      new QTableWidgetItem(QString::fromStdString(packet_.rows[r][shown[c]].AsString())));
    }
  }
  table_->resizeColumnsToContents();
  if (packet_.rows.empty()) {
    message_->setText(QStringLiteral("Não há ordem de produção cadastrada para a filial informada."));
  } else {
    message_->setText(QStringLiteral("Escolha a ordem de produção:"));
    table_->selectRow(0);
  }
}

WithdrawalRequest OrderChooser::request() const {
  WithdrawalRequest r;
  r.module = module_combo_->currentData().toInt();
  r.from_weighing = weighing_check_->isChecked();
  const int row = table_->currentRow();
  if (row >= 0 && static_cast<std::size_t>(row) < packet_.rows.size()) {
    r.order = OrderFromPacket(packet_, static_cast<std::size_t>(row));
  }
  return r;
}

}  // namespace host
