/*
 * Shows an order list that was fetched beforehand and turns the chosen row, the module and the
 * weighing mark into a WithdrawalRequest. The constructor builds the widgets, Fill checks the
 * answer and loads packet_ and the table, and FitToColumns then sizes the dialog. Table row r
 * always shows packet_.rows[r], and request() depends on that when it maps the current row back to
 * an order, so the table must not be sorted on its own.
 */
#include "host/order_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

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
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  module_combo_ = new QComboBox(this);
  module_combo_->addItem(QStringLiteral("59 - Apontamento de produção"), 59);
  module_combo_->addItem(QStringLiteral("74 - Pesagem"), 74);
  // The index follows the order of the two addItem calls above. A module other than 74 selects the
  // entry for 59.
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
  // This path accepts without going through the Ok button. The signal needs a cell to be clicked,
  // so an empty table cannot accept the dialog this way.
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(table_);
  layout->addLayout(options);
  layout->addWidget(buttons);
  resize(720, 420);
  // The order matters: Fill sets the column widths that FitToColumns adds up, and it loads
  // packet_, whose rows decide whether Ok is enabled. After an error packet_ is still empty, so
  // only cancelling remains.
  Fill(orders);
  FitToColumns();
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!packet_.rows.empty());
}

namespace {

// Pairs a field name, looked up in the server's packet, with the UTF-8 heading shown above its
// column.
struct ChooserColumn {
  const char* field;
  const char* title;
};
// The order list as an operator reads it: the order's own labels, in the
// order's list order; keys, flags and codes the operator does not choose by
// (ORDPROD, CDFILIAL, CDPRODUTO, CDPROCFABRIC, NRLOTEESTQ, IDORDPRODCON,
// IDSITORDPROD, ...) stay out.
constexpr ChooserColumn kColumns[] = {
    {"NRORDPROD", "Ordem Produção"},   {"NRSUBORDPROD", "Sub-OP"},           {"NMPRODUTO", "Produto"},
    {"DTGERORDPROD", "Data de Emissão"}, {"CDPLANPRODOP", "Plano de Produção"},
};

constexpr int kColumnPadding = 12;

}  // namespace

void OrderChooser::Fill(const kit::ServerResult& orders) {
  if (!orders.ok()) {
    message_->setText(QString::fromStdString(orders.error->message));
    return;
  }
  if (!orders.value.IsPacket()) {
    message_->setText(QStringLiteral("O servidor não devolveu a lista de ordens de produção."));
    return;
  }
  // The list stays in a local until every column has been found. A refused list therefore leaves
  // packet_ empty and the table without columns, not half filled.
  kit::DataPacket packet = orders.value.AsPacket();
  std::vector<int> shown;
  QStringList titles;
  for (const ChooserColumn& c : kColumns) {
    const int index = packet.FieldIndex(c.field);
    if (index < 0) {
      // A list without one of its fields cannot be chosen from: nothing is offered.
      message_->setText(QStringLiteral("A lista de ordens de produção do servidor não traz o campo %1.")
                            .arg(QString::fromLatin1(c.field)));
      return;
    }
    // Position in shown is the table column, the value is the packet's field index. If NMPRODUTO
    // were field 7 of the packet, shown[2] would be 7, and column 2 would read rows[r][7].
    shown.push_back(index);
    titles << QString::fromUtf8(c.title);
  }
  packet_ = std::move(packet);
  table_->setColumnCount(static_cast<int>(shown.size()));
  table_->setHorizontalHeaderLabels(titles);
  table_->setRowCount(static_cast<int>(packet_.rows.size()));
  for (std::size_t r = 0; r < packet_.rows.size(); ++r) {
    for (std::size_t c = 0; c < shown.size(); ++c) {
      table_->setItem(static_cast<int>(r), static_cast<int>(c),
                      new QTableWidgetItem(QString::fromStdString(packet_.rows[r][shown[c]].AsString())));
    }
  }
  // Each column as wide as its title and its longest text, with room to breathe.
  table_->resizeColumnsToContents();
  for (int c = 0; c < table_->columnCount(); ++c) table_->setColumnWidth(c, table_->columnWidth(c) + kColumnPadding);
  if (packet_.rows.empty()) {
    message_->setText(QStringLiteral("Não há ordem de produção cadastrada para a filial informada."));
  } else {
    message_->setText(QStringLiteral("Escolha a ordem de produção:"));
    // Makes the first row current as well as selected, so request() finds an order even if the
    // operator accepts at once.
    table_->selectRow(0);
  }
}

void OrderChooser::FitToColumns() {
  // Wide enough for every column, within the screen.
  int width = table_->verticalHeader()->isVisible() ? table_->verticalHeader()->width() : 0;
  for (int c = 0; c < table_->columnCount(); ++c) width += table_->columnWidth(c);
  // Adds both frame edges and the width of a vertical scroll bar, so that a long list does not
  // push the last column out of view.
  width += 2 * table_->frameWidth() + table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QMargins m = layout()->contentsMargins();
  width += m.left() + m.right();
  int limit = 1280;
  if (QScreen* screen = this->screen()) limit = screen->availableGeometry().width() - 40;
  // The width is at least 720 and at most the larger of 720 and limit. On a screen 1280 wide,
  // limit is 1240: columns needing 600 give 720, 900 gives 900 and 1500 gives 1240. Taking the
  // maximum for the upper bound also keeps it above zero, as std::clamp requires.
  resize(std::clamp(std::max(width, 720), 0, std::max(720, limit)), height());
}

WithdrawalRequest OrderChooser::request() const {
  WithdrawalRequest r;
  r.module = module_combo_->currentData().toInt();
  r.from_weighing = weighing_check_->isChecked();
  const int row = table_->currentRow();
  // currentRow() is -1 when no row is current. The sign is tested before the cast, which would
  // turn -1 into a huge index; without a valid row, order stays empty.
  if (row >= 0 && static_cast<std::size_t>(row) < packet_.rows.size()) {
    r.order = OrderFromPacket(packet_, static_cast<std::size_t>(row));
  }
  return r;
}

}  // namespace host
