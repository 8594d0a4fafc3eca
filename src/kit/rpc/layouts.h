#pragma once
// The record layouts that cross the wire: every data packet a remote method
// answers with has one of these, named after the client dataset that loads
// it, with that dataset's field names, types and widths in its order. The
// server builds its packets from them; the client refuses an answer that
// lacks one of their fields (kit/rpc/contract.h), and a test proves that the
// package's own dataset layouts agree with them field by field.
//
// Immutable tables built on first use; safe to read from any thread.

#include <string>
#include <string_view>
#include <vector>

#include "kit/data/packet.h"

namespace rpc {

struct WireField {
  std::string_view name;
  kit::FieldType type = kit::FieldType::String;
  int width = 0;  // characters for text fields, 0 for every other type
};

struct WireLayout {
  std::string_view name;  // the dataset it loads, e.g. "cdsInsuPrev"
  std::vector<WireField> fields;

  // The first field of this layout that `fields` lacks (names compare
  // without regard to case, as the datasets find fields); null when none.
  const WireField* FirstMissing(const std::vector<kit::FieldDef>& fields) const;
};

namespace layouts {

// Start-up and the order's parameters.
const WireLayout& ParamMaf();
const WireLayout& Paraman();
const WireLayout& ParamFilial();
const WireLayout& ParamEstoque();
const WireLayout& Permissoes();
const WireLayout& Operador();
// The order list and what loading an order brings.
const WireLayout& OrdProd();
const WireLayout& InsuPrev();       // 33 fields
const WireLayout& LotItRetiEst();   // 27 fields
const WireLayout& EvolEstq();
const WireLayout& OrdProdPed();
const WireLayout& VerifEvol();
const WireLayout& EtapaProd();
const WireLayout& Produto();
// The withdrawals and returns of one planned input (marking).
const WireLayout& ExisRetDev();
// The planned-input writes: the highest item of a withdrawal.
const WireLayout& SeqItemRetEst();
// getVdTipoReti: one withdrawal type and the movement kind it allows.
const WireLayout& VdTipoReti();
// Lot items and stock positions. PesqEstMatPrima also loads the lot
// picker's list (the same fields in another order).
const WireLayout& PesqEstMatPrima();
const WireLayout& PesqLoteRet();
const WireLayout& Prodfilial();
const WireLayout& ProdFili();
const WireLayout& VerifSubLote();
const WireLayout& TeorLote();
const WireLayout& TotalRet();
const WireLayout& TotalDev();
const WireLayout& MovePerda();
const WireLayout& SeqRetLote();
const WireLayout& VdPkRetirada();
const WireLayout& Estoque();
// The other orders holding a lot, answered with a lot-item save.
const WireLayout& InfoLote();
// "KOR00000.rdmEstoque": the branch's barcode layout.
const WireLayout& ParamImpEst();
// Lot inheritance: the order's inheritable lots.
const WireLayout& HerancaLote();
// Input substitution: the substitutes of a product, marked with quantities.
const WireLayout& ProdSub();
// Packaging and proportions: the input's packaging proportion and quantity
// per unit made, and the total the raw-material shares divide.
const WireLayout& EmbPropor();
const WireLayout& QtInsumo();
const WireLayout& MaxQtInsumo();

// The stock update: the release counts, the inconsistency log, the products
// whose stock would turn irregular (the screen counts them) and the
// irregular positions and products the irregular-stock window shows.
const WireLayout& CountProdRet();
const WireLayout& VdEvolEstq();
const WireLayout& LogErro();
const WireLayout& ProdEstIrreg();
const WireLayout& IrregEst();
const WireLayout& ProdIrreg();
const WireLayout& ProdCodBar();

// The stock evolution: the launch items of a planned input, and the answer
// of one item's evolution (CDERRO "LIB00200_3" refused, "Inc_bloq_prod"
// evolved below zero by the branch's permission).
const WireLayout& ItLanctoEst();
const WireLayout& UpItLancEst();
// The product consultation: the order's products, a product's positions and
// their total.
const WireLayout& ProdCompl();
const WireLayout& PosiEstoq();
const WireLayout& TotPosEstoq();

// Every layout above, in this order.
const std::vector<const WireLayout*>& All();

}  // namespace layouts

// "text", "integer", "number", "boolean" or "date-time".
std::string_view FieldTypeName(kit::FieldType type);

// One field per line, "name type width", under a line with the layout's
// name: the canonical text by which layouts are compared.
std::string LayoutText(std::string_view name, const std::vector<WireField>& fields);
std::string LayoutText(const WireLayout& layout);

}  // namespace rpc
