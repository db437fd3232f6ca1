# Stands in for a reference test whose reference is missing: fails, naming
# what to install.
list(JOIN MISSING ", " missing)
message(FATAL_ERROR "reference missing: ${missing}; install the Debian packages named "
  "(scripts/install-deps.sh) and configure again")
