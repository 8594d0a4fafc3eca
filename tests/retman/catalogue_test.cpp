// The withdrawal screen's message catalogue, checked as one whole table: every
// key, in order, with the exact text the operator sees.
#include "retman/screen/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kit/routines/messages.h"

namespace retman {
namespace {

// Control characters are written as escapes and every text ends with '$', so a
// trailing blank or a line break shows in the table and in a failure's diff.
std::string Visible(std::string_view text) {
  // Works byte by byte, not character by character. Each byte takes one of three routes: a named
  // escape, a hex escape, or straight through unchanged. An accented letter stored as UTF-8 is two
  // bytes of 0x80 or above, and both go straight through, so "Lotação" stays readable in the
  // output.
  std::string out;
  for (char c : text) {
    switch (c) {
      // The three named escapes have to be cases of their own, because 0x0a, 0x0d and 0x09 are
      // also below 0x20 and would otherwise come out as hex. Escaping the line break also keeps
      // each entry on one line, which ExpectedRows relies on when it cuts the table at line
      // breaks: the text of Inc_N_Perm shows a backslash and an n before its '$'.
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Without the cast, a platform where char is signed would see bytes from 0x80 up as
        // negative, hence below 0x20, and every accented letter would turn into hex. 0x7f is the
        // one control character above the blank, so it is tested by itself.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          // The longest result is a backslash, an x, two digits and the terminating zero, five
          // bytes in all, so eight are enough. The digits are padded to two: a byte of value 1
          // gives \x01.
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  // The end mark is added after the loop, so an empty text still gives "$". A '$' inside a text is
  // not escaped; only the last one on a line is the mark.
  return out + "$";
}

// Writes the catalogue in the same form as kExpected, one line per entry in the order given, so
// that the two can be compared as plain text. An entry with key Ok and text Ok becomes "Ok|Ok$"
// and a line break. Only the text goes through Visible; the key is written as it is. Repeated keys
// are not merged, so a duplicate shows as an extra line.
std::string Render(const std::vector<CatalogueEntry>& entries) {
  std::string out;
  for (const CatalogueEntry& e : entries) out += std::string(e.key) + "|" + Visible(e.text) + "\n";
  return out;
}

// Every key the screen looks up, in the screen's order, with its text.
constexpr std::string_view kExpected = R"table(
Etapa|Etapa de Produção$
Etapa_Empty|Não há etapa de produção cadastrada para a ordem de produção informada.$
Etapa_NCad|Etapa de produção não cadastrada para a ordem de produção informada.$
Etapa_Deve|Etapa de produção deve ser informada.$
Produto|Produto$
Prod_Deve|Produto deve ser informado.$
Prod_NCadEst|Produto não cadastrado como produto de estoque.$
CentCust|Centro de Custo$
CentCust_Empty|Não há centro de custo cadastrado.$
Cent_NCad|Centro de custo não cadastrado.$
Setor|Setor$
Setor_Empty|Não há setor cadastrado.$
Setor_NCad|Setor não cadastrado.$
QtPrev_Deve|Quantidade prevista deve ser informada.$
Almox|Almoxarifado$
Almox_Empty|Não há almoxarifado com estoque para o produto e data informados.$
Local|Localização$
Local_Empty|Não há localização com estoque para o almoxarifado informado.$
Lote|Lote$
Lote_Empty|Não há lote com estoque para a localização informada.$
Lote_Deve|Lote deve ser informado.$
QtRq_Deve|Quantidade movimentada deve ser informada.$
QtRq>0|Quantidade movimentada deve ser maior que zero.$
QtPrev>0|Quantidade prevista deve ser maior que zero.$
Almox_NCad|Não há estoque para o almoxarifado informado.$
Local_NCad|Não há estoque para a localização informada.$
Lote_NCad|Não há estoque para o lote informado.$
Almox_Deve|Almoxarifado deve ser informado.$
Local_Deve|Localização deve ser informada.$
Sublote_NCad|Sub-lote não cadastrado para o lote informado.$
Sub_Lote|Sub-Lote$
SubLote_Empty|Não há sub-lote cadastrado para o lote informado.$
TipoReti|Tipo de retirada$
TipoReti_Empty|Não há tipo de retirada cadastrada.$
TpReti_Ncad|Tipo de retirada não cadastrado.$
Prod_Empty_Est|Não há produto de estoque cadastrado.$
Fili_Deve|Filial deve ser informada.$
Fili_NCad|Filial não cadastrada.$
OrdProd_Deve|Ordem de produção deve ser informada.$
OrdProd_NCad|Ordem de produção não cadastrada.$
Ret|Retirada$
Dev|Devolvida$
TpMov_Deve|Tipo de movimentação deve ser informado.$
QtMov<QtREt|A soma das qtde. devolvidas deve ser menor ou igual a soma das qtde. retiradas.$
SubOP_Deve|Sub-OP deve ser informada.$
SubOP_NCad|Sub-OP não cadastrada para a ordem de produção informada.$
QtMov_Irreg|Quantidade movimentada deve ser informada.$
AlmoxRet_Empty|Não há almoxarifado com retirada cadastrada para a ordem de produção informada.$
LocalRet_Empty|Não há localização com retirada cadastrada para o almoxarifado informado.$
loteRet_Empty|Não há lote com retirada cadastrada para a localização informada.$
AlmoxRet_NCad|Almoxarifado sem retirada para a ordem de produção informada.$
LocalRet_NCad|Localização sem retirada para o almoxarifado informado.$
LoteRet_NCad|Lote sem retirada para a localização informada.$
SubLoteRet_NCad|Sub-lote sem retirada para o lote informado.$
SubLoteRet_Empty|Não há sub-lote com retirada cadastrada para o lote informado.$
DtLanc_inf|Data de lançamento deve ser informada.$
Data_Mai|Data informada não deve ser maior que a data de processamento.$
Data_Men|Data informada não deve ser menor que a data de processamento.$
Data_M|Data informada fora do período permitido.$
DsLancEstq|Lanc. referente à OP $
AtuaProd|Atualizando estoque do produto: $
Inc_bloq_prod|A inclusão do produto %s faria com que o seu estoque se tornasse irregular.$
Ok|Ok$
Irreg_Prod_Est|A atualização de estoque de alguns produtos faria com que a posição de estoque se tornasse irregular.$
ALMOX_N_HABIL|Almoxarifado parametrizado não habilitado para o operador.$
LOCAL_N_HABIL|Localização parametrizado não habilitada para o operador.$
N_RETIRADA|Operação bloqueada! Não é permitido fazer devolução sem haver retirada.$
DEVOLU>RETIRADA|Quantidade devolvida deve ser menor ou igual a quantidade retirada.$
DATA|com data de validade vencida$
ANALISE|com análise vencida em$
ANAPROD|A análise do produto$
N_LIB|não foi liberada$
Reti_Dupli|Retirada/devolução já cadastrada para os mesmos dados de estoque informados.$
valor_inv|Quantidade Movimentada inválida.$
PROD_INV|Alguns produtos não fazem parte da ordem de produção ou já foram retirados do estoque$
INC_EST|Inconsistências na Atualização do Estoque$
INSP_PEN|A inspeção do produto $
nao_permitida|Não é permitida a retirada de mais de$
lotes|lote diferente por produto.$
Calc_Emb|Deseja recalcular a quantidade necessária de embalagem referente a quantidade do semiacabado?$
EmbProp_Deve|A quantidade proporcional de embalagens deverá ser informada na tela de Processo de Fabricação para realização do cálculo.$
recalcOK|O recálculo da quantidade de embalagens foi realizado.$
Conf_sair|Ao sair da tela, caso a retirada não tenha sido efetuada, todas as alterações realizadas serão perdidas. Deseja continuar?$
HerancaOK|Todos os lotes compátiveis foram substituidos com sucesso! $
NAO_EST|Lotes sem estoque Disponível$
TpMovi_Perda|Operação Bloqueada! Esta retirada não pode ser uma devolução pois está associada a uma perda.$
QtRetdifPrev|Quantidade Retirada não pode ser diferente da quantidade prevista %s.$
tipo_n_confere_dev|Operação bloqueada. Deve ser informado um tipo de retirada parametrizado para realizar devoluções.$
tipo_n_confere_ret|Operação bloqueada. Deve ser informado um tipo de retirada parametrizado para realizar retiradas.$
Prod_NCad_Proc|Insumo não cadastrado no processo de fabricação.$
Insumo_N_CadProc|Insumo informado não está cadastrado no processo de fabricação. Será necessário autenticação de algum operador que tenha permissão de inserir insumos não previstos na retirada da produção. Deseja continuar?$
nao_estoque|Não há quantidade suficiente do lote selecionado para atender a quantidade solicitada. $
NAO_ALTERAR|Estoque em produção não pode ser alterado, deve ser exlcuido e incluido novamente.$
QtDevdifRet|Quantidade prevista devolvida deve ser menor ou igual quantidade prevista retirada. Quantidade prevista retirada: %s.$
QtDev>QtRet|A soma da quantidade prevista devolvida não pode ser maior do que a quantidade prevista retirada. Quantidade prevista retirada total: %s.$
Prop_Inf|A proporção deve ser informada para todos os produtos de matéria prima.$
Soma_Prop|A soma das proporções devem totalizar 100%.$
Inc_N_Perm|Só é permitido inserir matéria prima/Insumo no processo de fabricação. Altere o processo e gere nova ordem de produção.\n$
Recalc_Insumo_Propor|Deseja recalcular a quantidade a ser retirada de acordo com as proporções informadas?$
Propor_Inf|Para realizar o recálculo, as proporções dos insumos devem ser informadas.$
recalcProporOk|Recálculo realizado com sucesso.$
Propor_Pesagem|O recálculo pelas proporções não é permitido nesta filial: as quantidades previstas vêm da pesagem no fechamento da OP.$
sem_permissao|Operação Bloqueada! Operador não possui permissão de realizar manutenção na Ordem de Produção e seus Processos.$
ERRO_CODBAR|Favor verificar as inconsistências identificadas na leitura do código de barras:$
QT_INV|A quantidade prevista difere da quantidade verificada na leitura do código de barras de alguns itens ou os mesmos já foram retirados.$
LOTE_INV|Alguns itens não tiveram todos os lotes previstos identificados $
HerancaNCad|Não foram encontradas heranças.leitura do código de barras:$
confirma|Qual ação deseja tomar?$
BtnVoltar|Retornar a pesagem$
BtnPermanecer|Permanecer na retirada$
BtnProsseguir|Fechar OP$
TReti_NRelacProd|Produto não relacionado ao tipo de retirada informado.$
LotRet<>LotProd|Lote de retirada deve ser igual ao lote do produto da Ordem de Produção.$
SuLotRet<>SubLotProd|Sub-Lote de retirada deve ser igual ao SubLote do produto da Ordem de Produção.$
OP_BLOQ|Operação não permitida. Esta OP já está sendo alterada pelo usuário %s$
ATU_BLOQ|Atenção! Um ou mais produtos desta OP foram retirados pelo operador:  %s. Gentileza atualizar a tela!$
Req_Cons|Requisição Consolidada$
Req|Requisição: $
OP_EmEdicao|A OP %s está em alteração nesta tela. Confirme ou cancele a alteração antes de abrir outra OP.$
AtuEst_Nada|Nenhum insumo foi lançado no estoque.$
AtuEst_Lanc|Estoque atualizado: %s insumo(s) lançado(s).$
)table";

// One line of kExpected, split at its bar. The text keeps its escapes and its closing '$', so it
// must be compared with the result of Visible, never with a raw message.
struct Row {
  std::string key;
  std::string visible_text;
};

// Reads the expected table back into rows, so the lookup test and the whole-table test share one
// source. Each line needs a bar: with none, the search gives npos, npos + 1 wraps to 0, and the
// whole line would land in both key and text.
std::vector<Row> ExpectedRows() {
  std::vector<Row> rows;
  std::string_view rest = kExpected.substr(1);  // the raw literal opens with a line break
  // The table ends with a line break, so removing the last line leaves nothing and no empty row is
  // added at the end.
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    // The first bar ends the key, so a key may hold signs such as those in "QtRq>0" or
    // "LotRet<>LotProd", and any later bar would stay in the text.
    const auto bar = line.find('|');
    rows.push_back({std::string(line.substr(0, bar)), std::string(line.substr(bar + 1))});
    // Drops the line together with its break: for "Ok|Ok$" the break is at position 6 and 7
    // characters go. A last line without a break needs the other branch, since npos + 1 is 0 and
    // would remove nothing, leaving the loop running forever.
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
  }
  return rows;
}

TEST(Catalogue, HoldsEveryKeyInOrderWithItsExactText) {
  // Render ends its last entry with a line break, and so does the literal, so only the opening
  // break has to be cut. A missing, extra, moved or altered entry makes the two texts differ.
  EXPECT_EQ(Render(RetManCatalogue()), kExpected.substr(1));
}

// The screen loads its catalogue line by line into msgPadrao; a key listed twice
// would leave the later text unreachable, so every key must give back its own text.
TEST(Catalogue, EveryKeyResolvesToItsTextInTheScreensTMessages) {
  kit::TMessages msgs;
  // Texts are added raw here; Visible is applied only when they are read back, to match the form
  // the rows hold.
  for (const CatalogueEntry& e : RetManCatalogue()) msgs.Add(std::string(e.key) + "|" + std::string(e.text));

  const std::vector<Row> rows = ExpectedRows();
  // This count is kept by hand and must change whenever a message is added or removed. It stops
  // the test if parsing loses rows, since the loop below would then check fewer keys and could
  // still pass.
  ASSERT_EQ(rows.size(), 121u);
  // The loop walks the table's rows only, so an entry known to the catalogue but not to the table
  // would go unnoticed there; the sizes reveal it.
  EXPECT_EQ(msgs.Messages().size(), rows.size());
  for (const Row& row : rows) {
    // Presence needs its own check, because Msg answers a key it lacks with the key itself. For
    // Ok, Produto or Lote the text equals the key, so comparing texts alone would pass even if the
    // entry were gone.
    EXPECT_TRUE(msgs.Has(row.key)) << row.key;
    EXPECT_EQ(Visible(msgs.Msg(row.key)), row.visible_text) << row.key;
  }
  // The withdrawal-date refusal has no text of its own: the operator sees its key.
  EXPECT_FALSE(msgs.Has("data_inv"));
  // Pins the fallback for an unknown key: the key comes back unchanged, not an empty text. Giving
  // data_inv a message of its own would break this expectation as well as the row count.
  EXPECT_EQ(msgs.Msg("data_inv"), "data_inv");
}

}  // namespace
}  // namespace retman
