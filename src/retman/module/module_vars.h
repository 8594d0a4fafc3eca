#pragma once
// ModuleVars: the state the withdrawal package keeps for the whole process,
// outside the screen object: the start-up values of the last CriaRetMan, the
// order on screen, and the switches the screen's subsystems hand each other.
//
// Owned by the RetManModule of the host application and passed by reference to the
// screen and its handlers; never reached through a global. Only the host's
// user-interface thread touches it, so there is no locking.
// Invariant: text variables start empty, Booleans as declared below.

#include <cstdint>
#include <string>

#include "kit/data/variant.h"

namespace retman {

struct ModuleVars {
  // Lifetime of the screen instance.
  bool bostCriado = false;  // the screen exists; creation runs only while False
  bool boPrimVez = false;   // the first activation of this screen has not run yet
  bool boConfPesagem = false;  // opened from the weighing confirmation

  // The order worked on (start-up values, then the filter).
  std::string stFilial, stNrOrdProd, stNrSubOrdProd;
  std::string stProduto, stProcFabrica, stPlanoProdu, stNrLote, stIdOrdProdCon;
  std::string stNmProduto, IdSitOrdProd;  // shown or used only when the host fixes the order
  std::string stIdProdPiloto;             // passed unchanged to the server
  std::string stSituOP;                   // situation of the loaded order: "3" blocks every change
  std::string stNRSEQRELAC;               // consolidated-requisition link, empty without one

  bool boRecalc = false;  // a recalculation or lot inheritance awaits the stock update
  bool boUtiliza_NmProd_Codificado = false;
  bool boInsumoNPrev = false;  // the operator may add inputs the process does not plan
  bool boVdInsNPrev = true;    // the release check for an unplanned input is still due
  bool boSenhaOk = false;      // result of the last operator release
  kit::DateTime dtServidor;    // the server's date as read at start-up
  std::int64_t inContCheck = 0;  // planned inputs marked for the stock update
  bool boAtualiza = false;       // the save being completed was an insertion

  std::string stEtapa, stNMEtapa;  // stage proposed for a new planned input
  std::string stCdFilial, stNrRetProd, stCamposNull;
  // With stNrRetProd, the item of the input being saved: the inputs of one
  // stage share a withdrawal number, so the number alone finds another one.
  std::string stNrSeqRetProd;
  std::string stPesqEstMatPrima;  // which stock-position lookup the lot item uses
  std::string stArvProdAux;       // product code for which the release was last asked
  bool boAltReasjust = false;
  bool boCalcInsuPropor = false;
  bool boPesq = false;
  bool boTrocaSubst = false;
  std::string almoxDestino;  // nothing assigns it; the lot-item save reads it
};

}  // namespace retman
