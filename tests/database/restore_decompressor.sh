#!/bin/sh
# Stands in for the decompressor of old single-file backups in the restore tests: records its
# arguments (one a line) in $RESTORE_TEST_RECORD and "unpacks" by copying the tables of the
# folder $RESTORE_TEST_TABLES into the folder it is given; fails when that folder is missing.
printf '%s\n%s\n' "$1" "$2" > "$RESTORE_TEST_RECORD"
[ -d "$RESTORE_TEST_TABLES" ] || exit 1
cp "$RESTORE_TEST_TABLES"/pwhabita.dbf "$RESTORE_TEST_TABLES"/pwhabita.fpt \
   "$RESTORE_TEST_TABLES"/pwabund.dbf "$RESTORE_TEST_TABLES"/remarks.dbf "$2"
