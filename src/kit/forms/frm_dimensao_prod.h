#pragma once
// The dimension dialog (CriaDimensaoProd): for a product whose moved
// quantity follows its measures (a sheet, a film, a bar), the operator types
// the height and length measured. The dialog "frmDimensaoProd" (class
// "TfrmDimensaoProd") shows the product's tree code and name and the number
// boxes edtVrAltura and edtVrComprimento (5 decimals), filled with the values
// it is given; Confirm closes it with mrOk, Cancel or closing the window with
// mrCancel. Afterwards the measures are in the kit's values dbVrAltura and
// dbVrComprimento: what was typed after a confirm, 0 and 0 after a cancel.
//
// Built as data (kit::FormDecl), modal, freed when closed. UI thread only.

#include <string>

#include "kit/forms/frm_roti_geral.h"
#include "kit/ui/edit.h"

namespace kit {

class SocketConnection;

// The measures of the last dimension dialog.
extern double dbVrAltura;
extern double dbVrComprimento;

class TfrmDimensaoProd : public TfrmRotiGeral {
 public:
  struct Product {
    std::string filial, produto, cdarvprod, nmproduto;
  };
  TfrmDimensaoProd(Application& app, Product product, double altura, double comprimento);

  void FormCreate() override;
  void FormShow() override;
  void FormClose(CloseAction& action) override;

  Label* lblNrProduto = nullptr;
  Label* lblNmProduto = nullptr;
  TNumberEdit* edtVrAltura = nullptr;
  TNumberEdit* edtVrComprimento = nullptr;

 private:
  Product product_;
  double altura_, comprimento_;
};

// Shows the dialog modally for the product and returns once it is closed;
// the measures are then in dbVrAltura and dbVrComprimento. The empty texts
// and the connection are the host routine's arguments: this dialog reads
// nothing from the server, the caller already knows the product.
void CriaDimensaoProd(const std::string& filial, const std::string& /*reserved*/, const std::string& produto,
                      const std::string& /*reserved*/, const std::string& /*reserved*/, const std::string& cdarvprod,
                      const std::string& nmproduto, SocketConnection& net, double altura, double comprimento);

}  // namespace kit
