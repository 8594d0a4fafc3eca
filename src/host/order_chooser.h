#pragma once
// OrderChooser: the host's own dialog that picks a production order before it
// starts the withdrawal screen for that order, as the production modules (59,
// 74) and the weighing confirmation do. The order list is the server's
// GetOrdemProd answer for the working branch; the dialog shows the columns
// an operator chooses by, under their titles, and refuses a list that lacks
// one of them.
//
// Modal QDialog owned by its caller; GUI thread only.

#include <QDialog>
#include <functional>
#include <optional>

#include "host/startup_array.h"
#include "kit/net/server_result.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace host {

struct WithdrawalRequest {
  int module = 0;
  std::optional<ChosenOrder> order;  // none: the screen opens with a null start-up value
  bool from_weighing = false;
};

class OrderChooser : public QDialog {
  Q_OBJECT
 public:
  // `orders` answers the branch's order list (a data packet) or an error.
  OrderChooser(kit::ServerResult orders, int module, bool from_weighing, QWidget* parent = nullptr);

  // Valid after exec() returned Accepted.
  WithdrawalRequest request() const;

 private:
  void Fill(const kit::ServerResult& orders);
  void FitToColumns();

  kit::DataPacket packet_;
  QTableWidget* table_;
  QComboBox* module_combo_;
  QCheckBox* weighing_check_;
  QLabel* message_;
};

}  // namespace host
