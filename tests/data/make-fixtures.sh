#!/bin/sh
# Rebuilds the old-version test databases from their SQL:
#   schema-1.1.4.sql -> v1_1_4.vdb
#   schema-1.2.sql   -> v1_2.vdb
# Both are encrypted with the test key 'quintaflo' and 4096-byte cipher pages,
# the way the program opens every file. Needs the sqlcipher shell.
set -eu

cd "$(dirname "$0")"

SQLCIPHER=${SQLCIPHER:-sqlcipher}
KEY=quintaflo

if ! command -v "$SQLCIPHER" >/dev/null 2>&1; then
    echo "make-fixtures.sh: '$SQLCIPHER' not found (apt-get install sqlcipher)" >&2
    exit 1
fi

build() {
    sql=$1
    db=$2
    rm -f "$db" "$db-journal"
    {
        echo "PRAGMA key = '$KEY';"
        echo "PRAGMA cipher_page_size = 4096;"
        cat "$sql"
    } | "$SQLCIPHER" -bail "$db" >/dev/null
    # read it back through the key to be sure the file is usable
    check=$("$SQLCIPHER" "$db" "PRAGMA key = '$KEY'; PRAGMA cipher_page_size = 4096; PRAGMA foreign_key_check; SELECT count(*) FROM INCOMINGS;")
    echo "$db: $check incomes"
}

build schema-1.1.4.sql v1_1_4.vdb
build schema-1.2.sql v1_2.vdb
