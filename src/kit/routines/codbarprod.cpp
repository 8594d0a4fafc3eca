// TfrmLeitura: the barcode reading dialog. Layout is data (Declaration);
// each label typed into edtLeitura and ended by Enter is decoded, looked up
// and listed at once.
#include "kit/routines/codbarprod.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kit/data/datasource.h"
#include "kit/data/packet.h"
#include "kit/forms/frm_roti_geral.h"
#include "kit/host/host.h"
#include "kit/routines/barcode.h"
#include "kit/routines/consiste_ui.h"
#include "kit/ui/application.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "kit/ui/edit.h"
#include "kit/ui/scripted_desktop.h"

namespace kit {
namespace {

// Runs a modal label-reading session and hands its outcome back as one data packet. CriaLeitura
// fetches the branch layout, builds the form and shows it; the form writes through a reference
// into CriaLeitura's local answer, so the modal result itself is not needed. Inside the dialog the
// edit's key handlers feed Ler, which adds a row either to the readings or, through Recusa, to the
// refusals; only the readings can reach the answer. The answer starts as a packet without rows and
// is replaced on confirm. ScriptRead drives the same controls through simulated input.
constexpr char32_t kGs = 0x1D;

// Control names tie this data to the code: FormCreate looks controls up by them, and ScriptRead
// does the same, so a rename must be made in all three. Column names must likewise match dataset
// fields. The reading columns add up to 732 of the grid's 764 units.
FormDecl Declaration() {
  FormDecl d;
  d.caption = "Leitura de Código de Barras";
  d.bounds = Rect{0, 0, 780, 480};
  d.position = FormPosition::ScreenCenter;
  d.controls = {
      ControlDecl(ControlKind::Label, "lblLeitura").Bounds(8, 8, 300, 15)
          .Caption("Etiqueta (leia com o leitor ou digite e tecle Enter)"),
      ControlDecl(ControlKind::Edit, "edtLeitura").Bounds(8, 25, 560, 21)
          .MaxLength(static_cast<int>(Codbar::kMaxLabel)),
      ControlDecl(ControlKind::Label, "lblLidas").Bounds(8, 56, 200, 15).Caption("Etiquetas lidas"),
      ControlDecl(ControlKind::Grid, "dbgLeitura").Bounds(8, 72, 764, 230).ReadOnly()
          .Options(dgTitles | dgIndicator | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection)
          .Columns({ColumnDecl("CDARVPROD").Title("Código").Width(100),
                    ColumnDecl("NMPRODUTO").Title("Nome Produto").Width(230),
                    ColumnDecl("CDALMOXARIFE").Title("Almoxarifado").Width(80),
                    ColumnDecl("CDLOCALESTOQ").Title("Localização").Width(76),
                    ColumnDecl("NRLOTEESTQ").Title("Lote").Width(110),
                    ColumnDecl("NRSUBLOTE").Title("SubLote").Width(56),
                    ColumnDecl("QTLANCTOEST").Title("Quantidade").Width(80).TextAlign(Alignment::Right)}),
      ControlDecl(ControlKind::Label, "lblRecusadas").Bounds(8, 310, 300, 15).Caption("Etiquetas recusadas")
          .FontColor(clRed),
      ControlDecl(ControlKind::Grid, "dbgRecusadas").Bounds(8, 326, 764, 104).ReadOnly()
          .Options(dgTitles | dgColLines | dgRowLines | dgRowSelect)
          .Columns({ColumnDecl("DSETIQUETA").Title("Etiqueta").Width(280),
                    ColumnDecl("DSMOTIVO").Title("Motivo").Width(464)}),
      ControlDecl(ControlKind::ButtonFlat, "sbtRemover").In("panBotoes").Bounds(8, 5, 84, 28).Caption("&Remover")
          .Hint("Remove a leitura selecionada"),
      ControlDecl(ControlKind::Label, "lblTotal").In("panBotoes").Bounds(104, 12, 360, 15),
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(596, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(688, 5, 84, 28),
  };
  return d;
}

// Null and text both count as 0. A number that is not finite, or is a million or more in size,
// gives -1, which keeps an unusable width distinct from one not set.
int IntOf(const Variant& v) {
  if (v.IsNull() || v.IsString()) return 0;
  const double d = v.AsFloat();
  // The range test comes before the rounding because lround has no defined result for a value too
  // large for its type. 12.6 becomes 13; 1000000 becomes -1.
  return std::isfinite(d) && std::fabs(d) < 1e6 ? static_cast<int>(std::lround(d)) : -1;
}
// Trims spaces at both ends and keeps inner ones; null and all-space values both become empty, so
// callers need a single test for "not informed".
std::string TextOf(const Variant& v) {
  if (v.IsNull()) return {};
  std::string s = v.AsString();
  const auto b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads row 0 without checking, so the packet must have at least one row; the constructor tests
// that first. A flag is on only for exactly "S" after trimming, so null or any other text turns
// the feature off.
Codbar::Layout LayoutOf(const DataPacket& p) {
  Codbar::Layout l;
  auto flag = [&](const char* f) { return TextOf(p.Value(0, f)) == "S"; };
  l.branch = TextOf(p.Value(0, "CDFILPARIMPEST"));
  l.tree_code = TextOf(p.Value(0, "IDTIPOPRODPAR")) == "A";
  l.int_digits = IntOf(p.Value(0, "QTNUMEROINT"));
  l.dec_digits = IntOf(p.Value(0, "QTNUMERODEC"));
  l.date_format = TextOf(p.Value(0, "DSFORMDATA"));
  l.warehouse_width = IntOf(p.Value(0, "QTTAMALMOX"));
  l.location_width = IntOf(p.Value(0, "QTTAMLOCAL"));
  l.lot_width = IntOf(p.Value(0, "QTTAMLOTE"));
  l.sub_lot_width = IntOf(p.Value(0, "QTTAMSUBLOTE"));
  l.max_length = IntOf(p.Value(0, "QTTAMCDBARRA"));
  l.separator = TextOf(p.Value(0, "IDTPSEPARADOR"));
  l.has_branch = flag("IDFILIPADIMPEST");
  l.has_quantity = flag("IDUTQTCODBARRA");
  l.has_date = flag("IDUTDTCODBARRA");
  l.has_position = flag("IDUTALLCCODBARRA");
  l.has_lot = flag("IDUTLTSUBCODBAR");
  return l;
}

// A label as the operator reads it back: a GS shows as "<GS>", any other
// control character as "?".
std::string Shown(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c == 0x1D) out += "<GS>";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += '?';
    else out += c;
  }
  // The cut keeps the result at 256 bytes at most (253 plus three dots), which fits the 260 of
  // DSETIQUETA. It runs after the replacement, since one GS grows to four characters.
  return out.size() > 256 ? out.substr(0, 253) + "..." : out;
}

class TfrmLeitura : public TfrmRotiGeral {
 public:
  // Keeps references to the connection and the answer, so both must outlive the form. The field
  // definitions are copied because even a cancelled dialog answers with them.
  TfrmLeitura(Application& app, std::string filial, SocketConnection& estoque, const ClientDataSet& leitura,
              const Variant& layout, Variant& answer)
      : TfrmRotiGeral(app, "frmLeitura", "TfrmLeitura"),
        filial_(std::move(filial)),
        estoque_(estoque),
        answer_(answer) {
    LeaveEnterAndEscapeToFields();  // Enter ends a scanned label
    fields_ = leitura.FieldDefs();
    // The server answers with an array whose first element is the layout packet. Any other shape
    // is treated as a branch without a layout, not as an error.
    const DataPacket* p = layout.IsArray() && !layout.AsArray().empty() && layout.AsArray()[0].IsPacket()
                              ? &layout.AsArray()[0].AsPacket()
                              : nullptr;
    has_layout_ = p && !p->rows.empty();
    if (has_layout_) layout_ = LayoutOf(*p);
  }
  // Members are destroyed before the base form, so grids still held by the form would point at
  // dead data sources unless detached here. The null tests cover a form whose FormCreate never
  // ran.
  ~TfrmLeitura() override {
    if (dbgLeitura) dbgLeitura->SetDataSource(nullptr);
    if (dbgRecusadas) dbgRecusadas->SetDataSource(nullptr);
  }

  // The order matters: controls are built before they are looked up, fields are added before
  // CreateDataSet, and Totais comes last because it needs the label and both datasets.
  void FormCreate() override {
    TfrmRotiGeral::FormCreate();
    BuildForm(*this, Declaration());
    edtLeitura = &Get<Edit>("edtLeitura");
    dbgLeitura = &Get<TNewDBGrid>("dbgLeitura");
    dbgRecusadas = &Get<TNewDBGrid>("dbgRecusadas");
    lblTotal = &Get<Label>("lblTotal");
    cdsLidas = std::make_unique<ClientDataSet>("cdsLidas");
    // The readings take the caller's own fields, so the confirmed packet has the structure of the
    // caller's dataset.
    for (const FieldDef& f : fields_) cdsLidas->AddField(f);
    cdsLidas->CreateDataSet();
    cdsRecusadas = std::make_unique<ClientDataSet>("cdsRecusadas");
    cdsRecusadas->AddField({"DSETIQUETA", FieldType::String, 260});
    cdsRecusadas->AddField({"DSMOTIVO", FieldType::String, 250});
    cdsRecusadas->CreateDataSet();
    RegisterDataSet(*cdsLidas);
    RegisterDataSet(*cdsRecusadas);
    dtsLidas.SetDataSet(cdsLidas.get());
    dtsRecusadas.SetDataSet(cdsRecusadas.get());
    dbgLeitura->SetDataSource(&dtsLidas);
    dbgRecusadas->SetDataSource(&dtsRecusadas);
    // Cancel answers nothing whatever was read; so do Escape and the close box.
    answer_ = EmptyAnswer();
    // Setting the key to 0 marks it as handled. The text is copied and the edit cleared before
    // decoding, so the edit is ready for the next label whether this one is read or refused.
    edtLeitura->OnKeyDown = [this](Key& key, ShiftState shift) {
      if (key == vk::Return && shift.None()) {
        key = 0;
        const std::string label = edtLeitura->Text();
        edtLeitura->Clear();
        Ler(label);
      } else if (key == vk::Escape && shift.None()) {
        key = 0;
        sbtCancelClick();
      }
    };
    // A scanner's FNC1 arrives as the control character GS, which an edit
    // would drop; it separates the GS1 fields, so it is kept.
    edtLeitura->OnKeyPress = [this](char32_t& ch) {
      if (ch != kGs) return;
      ch = 0;
      edtLeitura->SetText(edtLeitura->Text() + "\x1d");
    };
    dbgLeitura->OnKeyDown = [this](Key& key, ShiftState shift) {
      if (key == vk::Delete && shift.None()) {
        key = 0;
        Remover();
      }
    };
    Get<TButtonFlat>("sbtRemover").OnClick = [this] { Remover(); };
    // The edit gets the focus on opening so the first scan needs no click.
    OnShow = [this] { FocusControl(edtLeitura); };
    Totais();
  }

  // The readings are stored before the base handler runs, so the answer is already in place when
  // that handler ends the dialog.
  void sbtConfirmClick() override {
    answer_ = cdsLidas->Data();
    TfrmRotiGeral::sbtConfirmClick();
  }
  void sbtCancelClick() override {
    answer_ = EmptyAnswer();
    if (IsModal()) SetModalResult(mrCancel);
    else Close();
  }

  // One label: a reading row, or a refused line saying why.
  void Ler(const std::string& label) {
    if (label.find_first_not_of(' ') == std::string::npos) return;  // an Enter on an empty edit
    // Tested before the layout check because a GS1 label can be read without a branch layout; any
    // other label needs one.
    const bool gs1 = Codbar::ReadsAsGs1(label, layout_);
    if (!has_layout_ && !gs1)
      return Recusa(label, "A filial " + filial_ + " não tem layout de etiqueta; só etiquetas GS1 são lidas.");
    const Codbar::Result r = Codbar::Decode(label, layout_);
    if (!r.ok()) return Recusa(label, r.refusal);
    const Codbar::Reading& x = *r.reading;
    const char* kind = x.code_kind == Codbar::CodeKind::Gtin ? "G" : x.code_kind == Codbar::CodeKind::Tree ? "A" : "P";
    ServerResult found = estoque_.AppServer("GetProdCodBar", Variant::Array{filial_, kind, x.code, x.lot});
    // A failed lookup refuses this one label and the session goes on, unlike the layout call in
    // CriaLeitura, which stops the whole routine.
    if (!found.ok()) return Recusa(label, found.error->message);
    if (!found.value.IsPacket() || found.value.AsPacket().rows.empty())
      return Recusa(label, x.code_kind == Codbar::CodeKind::Gtin
                               ? "Nenhum produto cadastrado com o GTIN " + x.code + "."
                               : "Produto " + x.code + " não cadastrado.");
    const DataPacket& p = found.value.AsPacket();
    auto from = [&](const char* f) { return p.Value(0, f); };
    // What the label carries wins, and the server's row fills the gap. Lot and quantity get no
    // such fallback: they stay null when the label lacks them, so a missing quantity is not
    // mistaken for zero.
    auto text_or = [&](const std::string& read, const char* f) {
      return read.empty() ? from(f) : Variant(read);
    };
    cdsLidas->Append();
    // A field the caller's dataset does not have is skipped silently, so callers may pass a
    // dataset with fewer columns. Scanning the same label twice adds two rows; nothing is merged
    // here.
    auto set = [&](const char* f, const Variant& v) {
      if (Field* fld = cdsLidas->FindField(f)) fld->SetValue(v);
    };
    set("CDARVPROD", from("CDARVPROD"));
    set("NMPRODUTO", from("NMPRODUTO"));
    set("CDALMOXARIFE", text_or(x.warehouse, "CDALMOXARIFE"));
    set("CDLOCALESTOQ", text_or(x.location, "CDLOCALESTOQ"));
    set("NRLOTEESTQ", x.lot.empty() ? Variant() : Variant(x.lot));
    set("NRSUBLOTE", text_or(x.sub_lot, "NRSUBLOTE"));
    set("QTLANCTOEST", x.quantity ? Variant(*x.quantity) : Variant());
    set("CDPRODESTO", from("CDPRODESTO"));
    set("CDPRODUTO", from("CDPRODUTO"));
    set("VRFATOCONV", from("VRFATOCONV"));
    set("SGUNIDADE", from("SGUNIDADE"));
    cdsLidas->Post();
    Totais();
  }

  // Deletes the current row, whichever way it was selected, then returns the focus to the edit so
  // that the next scan is not typed into the grid.
  void Remover() {
    if (cdsLidas->IsEmpty()) return;
    cdsLidas->Delete();
    Totais();
    FocusControl(edtLeitura);
  }

 private:
  Variant EmptyAnswer() const {
    DataPacket p;
    p.fields = fields_;
    return Variant(std::move(p));
  }
  // Ler returns through this, so a refused label never reaches the readings. The label is stored
  // in its printable form.
  void Recusa(const std::string& label, const std::string& why) {
    cdsRecusadas->Append();
    cdsRecusadas->FieldByName("DSETIQUETA").SetValue(Variant(Shown(label)));
    cdsRecusadas->FieldByName("DSMOTIVO").SetValue(Variant(why));
    cdsRecusadas->Post();
    Totais();
  }
  // Must follow each change to either dataset, as nothing else refreshes the counts.
  void Totais() {
    lblTotal->SetCaption(fmt::format("{} etiqueta(s) lida(s), {} recusada(s)", cdsLidas->RecordCount(),
                                     cdsRecusadas->RecordCount()));
  }

  std::string filial_;
  SocketConnection& estoque_;
  Variant& answer_;
  std::vector<FieldDef> fields_;
  // While false, layout_ keeps its defaults and only GS1 labels are accepted.
  bool has_layout_ = false;
  Codbar::Layout layout_;
  // The control pointers are null until FormCreate looks them up.
  Edit* edtLeitura = nullptr;
  TNewDBGrid *dbgLeitura = nullptr, *dbgRecusadas = nullptr;
  Label* lblTotal = nullptr;
  std::unique_ptr<ClientDataSet> cdsLidas, cdsRecusadas;
  // Declared after the datasets so that they are destroyed first and never point at a dataset
  // already gone.
  DataSource dtsLidas, dtsRecusadas;
};

}  // namespace

namespace Codbarprod {

Variant CriaLeitura(const std::string& filial, ClientDataSet& insu_prev, const std::string& tipo,
                    const std::string& modulo, SocketConnection& estoque, ClientDataSet& leitura) {
  (void)insu_prev;
  (void)tipo;
  (void)modulo;
  Application& app = CurrentHost().App();
  const Variant layout = Consiste::CheckResultServ(estoque.AppServer("GetParametrosCodBar", Variant::Array{filial}));
  Variant answer;
  auto form = MakeForm<TfrmLeitura>(app, filial, estoque, leitura, layout, answer);
  form->ShowModal();
  // The form is destroyed before the answer is returned, so nothing still refers to the variable
  // when its value is moved out.
  form.reset();
  return answer;
}

void ScriptRead(ScriptedDesktop& desktop, Application& app, std::vector<std::string> labels, bool confirm,
                std::vector<int> remove) {
  // The application is captured by reference and must still exist when the dialog opens; the lists
  // are moved into the handler.
  desktop.OnModal("TfrmLeitura", [&app, labels = std::move(labels), confirm, remove = std::move(remove)](Form& f) {
    auto& edit = f.Get<Edit>("edtLeitura");
    for (const std::string& label : labels) app.TypeText(edit, label + "\r");
    std::vector<int> rows = remove;
    // Sorting through reverse iterators gives descending order. For rows 1 and 3, row 3 goes
    // first; deleting row 1 first would shift the old row 3 to 2.
    std::sort(rows.rbegin(), rows.rend());
    auto& grid = f.Get<TNewDBGrid>("dbgLeitura");
    for (int row : rows) {
      // The click makes the row current, which is the row Remover deletes.
      app.GridCellClick(grid, 0, row);
      app.Click(f.Get<TButtonFlat>("sbtRemover"));
    }
    app.Click(f.Get<TButtonFlat>(confirm ? "sbtConfirm" : "sbtCancel"));
  });
}

}  // namespace Codbarprod
}  // namespace kit
