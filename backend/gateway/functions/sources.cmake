# Sources of the edge functions (kelu_gw_functions), relative to backend/gateway.
set(KELU_GW_FUNCTIONS_SOURCES
  functions/FunctionRouter.cpp
  functions/InviteFunctions.cpp
  functions/InviteMail.cpp
  functions/MailDelivery.cpp
  functions/SmtpSender.cpp
)
