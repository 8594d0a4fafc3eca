#pragma once
// Field layouts of the withdrawal screen's in-memory datasets, as data: name,
// type, width, label, visibility, formats, key and index. The screen creates
// its datasets from these tables (model/build.h), so a layout is declared
// once and every Part reads the same definition.
//
// Immutable after first use; safe to read from any thread.

#include <string_view>
#include <vector>

#include "kit/data/packet.h"

namespace retman::model {

struct FieldLayout {
  std::string_view name;
  kit::FieldType type = kit::FieldType::String;
  int size = 0;  // characters, for text fields
  std::string_view label;
  bool hidden = false;
  bool read_only = false;
  std::string_view display_format;
  std::string_view edit_format;
  bool fixed = false;       // fixed-width text
  bool calculated = false;  // filled by the dataset's calculated-field handler
  std::string_view origin;  // source column on the server, schema.table.column
  bool required = false;
  int display_width = 0;  // characters a list shows; 0: from the type and size
};

struct DataSetLayout {
  std::string_view name;
  std::vector<FieldLayout> fields;
  std::string_view index_field_names;  // empty: kept in arrival order
};

// Planned inputs and lot items, and their read-only working copies.
const DataSetLayout& InsuPrev();
const DataSetLayout& LotItRetiEst();
const DataSetLayout& AuxInsuPrev();
const DataSetLayout& LotItRetiEstAux();

// Parameter records and permission rows loaded at start-up and with the order.
const DataSetLayout& ParamMaf();
const DataSetLayout& Paraman();
const DataSetLayout& ParamFilial();
const DataSetLayout& ParamEstoque();
const DataSetLayout& Permissoes();

// Order list, stock-evolution list, error log and the small answers read
// while loading an order.
const DataSetLayout& OrdProd();
const DataSetLayout& EvolEstq();
const DataSetLayout& LogErro();
// The stock update: the release counts and the products whose stock would
// turn irregular (the irregular positions and products are below).
const DataSetLayout& CountProdRet();
const DataSetLayout& VdEvolEstq();
const DataSetLayout& ProdEstIrreg();
const DataSetLayout& OrdProdPed();
const DataSetLayout& VerifEvol();
// The withdrawals and returns of one planned input (marking).
const DataSetLayout& ExisRetDev();
// Stock-position list of the picker; its name columns follow the branch's flags.
const DataSetLayout& PesqEstMatPrima();
// The lot picker's list: the position list's fields, lot first.
const DataSetLayout& PesqEstMatPrimaAux();
// Lot items' lookups and checks: the positions a return may go back to,
// product-branch settings, the order's own sub-lot, a lot's approval, the
// withdrawn and returned totals, the loss link, the lot numbering, the
// duplicate test and the stock of a position.
const DataSetLayout& PesqLoteRet();
const DataSetLayout& Prodfilial();
const DataSetLayout& VerifSubLote();
const DataSetLayout& TeorLote();
const DataSetLayout& TotalRet();
const DataSetLayout& TotalDev();
const DataSetLayout& MovePerda();
const DataSetLayout& SeqRetLote();
const DataSetLayout& VdPkRetirada();
const DataSetLayout& Estoque();
// The other orders holding a lot (the lot-information window).
const DataSetLayout& InfoLote();
// The barcode reading's list and the branch's label layout.
const DataSetLayout& Leitura();
const DataSetLayout& ParamImpEst();
// Branch query result (qryFilial).
const DataSetLayout& Filial();
// The highest item of a withdrawal, read when numbering a new input.
const DataSetLayout& SeqItemRetEst();

// The planned-input checks' lookups: the server's stage, process-input and
// withdrawal-type answers, and the host-database queries (qry*).
const DataSetLayout& EtapaProd();
const DataSetLayout& Produto();
const DataSetLayout& VdTipoReti();
const DataSetLayout& ValidProd();
const DataSetLayout& PesqProd();
const DataSetLayout& CentCust();
const DataSetLayout& Setor();
const DataSetLayout& TipoReti();
const DataSetLayout& ExisteProdTReti();
const DataSetLayout& ValidProdReti();
const DataSetLayout& Insumetapa();

// The positions and products the stock update would turn irregular: the
// screen's copies and the irregular-stock window's (same fields).
const DataSetLayout& IrregEst();
const DataSetLayout& ProdIrreg();
const DataSetLayout& IrregEstoque();
const DataSetLayout& ProdIrregular();

// The lot inheritance's inheritable lots and the substitution dialog's
// substitutes.
const DataSetLayout& HerancaLote();
const DataSetLayout& ProdSub();
// The packaging and proportion recalculations' answers, and the dimensions
// of a product whose moved quantity follows its measures.
const DataSetLayout& EmbPropor();
const DataSetLayout& QtInsumo();
const DataSetLayout& MaxQtInsumo();
const DataSetLayout& ProdDimensao();

// Every layout above, in this order.
// The stock evolution's launch items, and the product consultation's
// products, positions and total (tools/).
const DataSetLayout& ItLanctoEst();
const DataSetLayout& ProdCompl();
const DataSetLayout& PosiEstoq();
const DataSetLayout& TotPosEstoq();

const std::vector<const DataSetLayout*>& AllLayouts();

// The quantity format for a count of decimal places: "#,##0." followed by
// `zeros` (the kit's zero-filled "0" of that width).
inline constexpr std::string_view kQuantityFormatPrefix = "#,##0.";

}  // namespace retman::model
