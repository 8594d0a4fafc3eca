#pragma once
// Pick lists (Pesquisa) and the generic find dialog (Procurar), and the
// row search they share (Dbutils).
//
// Pesquisar shows a modal list (form "frmPesquisa", class "TfrmPesquisa")
// over the visible fields of a data source's dataset: grid "dbgPesquisa",
// buttons "btnOk" and "btnCancelar"; the list opens with the focus in the
// grid, where Enter or a double click chooses. Pesquisar_Plus adds the edit "edtProcura": typing there moves to
// the first row whose selected column starts with the text. The caption is
// "title|text for an empty list": an empty list shows that text (an
// information box) and answers false without opening. On a choice the row
// stays current and the answer is true; otherwise the cursor goes back to
// the row it was on.
//
// Procura shows the find dialog ("frmProcurar", class "TfrmProcurar"):
// combo "cbxCampo" with the visible fields' labels and "(Todos os campos)",
// edit "edtTexto", buttons "btnOk"/"btnCancelar". OK locates the first row
// whose chosen field starts with the text (case-insensitive), or contains it
// in any visible field for "(Todos os campos)"; a miss shows "Registro não
// encontrado." and leaves the cursor. Answers whether a row was found.
//
// Both reach the application through the installed host. UI thread only.

#include <string>
#include <string_view>

namespace kit {

class Application;
class ClientDataSet;
class DataSource;
class ScriptedDesktop;

namespace Pesquisa {
// `incremental`: typing in the grid locates by the selected column.
// `show_empty`: an empty list shows its text (false: answers false silently).
bool Pesquisar(DataSource& source, const std::string& caption, bool incremental = false, bool show_empty = true);
bool Pesquisar_Plus(DataSource& source, const std::string& caption, bool incremental = false,
                    bool show_empty = true);

// Test helpers: the next pick list chooses row `recno` / is cancelled.
void ScriptChoose(ScriptedDesktop& desktop, Application& app, int recno);
void ScriptCancel(ScriptedDesktop& desktop, Application& app);
}  // namespace Pesquisa

namespace Procurar {
bool Procura(ClientDataSet& ds);
// Test helper: the next find dialog searches `text` in the field whose label
// is `field_label` ("(Todos os campos)" for every field).
void ScriptFind(ScriptedDesktop& desktop, Application& app, std::string field_label, std::string text);
}  // namespace Procurar

namespace Dbutils {
// From the first row, the first whose visible fields (any of them) show a
// text containing `text`, case-insensitive; it becomes current. False (the
// cursor stays) when none does.
bool LocateAll(ClientDataSet& ds, std::string_view text);
// The first row whose `field` display text starts with `text`
// (case-insensitive); it becomes current. False when none does.
bool LocatePrefix(ClientDataSet& ds, std::string_view field, std::string_view text);
}  // namespace Dbutils

}  // namespace kit
