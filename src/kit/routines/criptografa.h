#pragma once
// Criptografa: the kit's password comparison. Stored password values never
// leave the server, so the comparison is the server's: the typed password
// goes to "Kor.rdmAutoriza".VerificaSenha over the caller's connection and
// only the verdict comes back.
//
// User-interface thread only (it may show the server's error).

#include <string_view>

namespace kit {
class SocketConnection;
}

namespace kit::Criptografa {

// True when `typed_password` is the password of the active operator
// `operator_code`. A failed call (server down, refused) is shown and stops
// through Consiste::CheckResultServ: it never reads as a wrong password.
// REQUIRES: `autoriza` is a connection to "Kor.rdmAutoriza".
bool SenhaOK(SocketConnection& autoriza, std::string_view operator_code, std::string_view typed_password);

}  // namespace kit::Criptografa
