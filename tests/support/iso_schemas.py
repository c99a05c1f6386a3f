"""What the read-backs of the XML exports share: validating files against
the official ISO schemas kept offline beside the clone (shared/iso-schemas,
with its own catalogue, so that no schema is fetched), and the script's
verdict, in ctest's terms (77: skipped for want of the schemas)."""
import os
import subprocess


def validate(schemas, xsd, files):
    """xmllint's complaints about files against schemas/xsd, "" when all are
    valid; None when the schemas are not at hand or there is nothing to validate."""
    if not os.path.isdir(schemas) or not files:
        return None
    env = dict(os.environ, XML_CATALOG_FILES=os.path.join(schemas, "catalog.xml"))
    run = subprocess.run(["xmllint", "--nonet", "--noout", "--schema", os.path.join(schemas, xsd)] + files,
                         capture_output=True, text=True, env=env, cwd=schemas)
    if run.returncode == 0:
        return ""
    errors = "\n".join(line for line in run.stderr.splitlines() if "Skipping import" not in line)
    return errors[-3000:] or "xmllint exited with %d" % run.returncode


def verdict(failures, summary, validated, skipped):
    """Prints the failures and the summary line; the exit status."""
    for f in failures:
        print("FAIL:", f)
    print("%d failures in %s" % (len(failures), summary))
    if failures:
        return 1
    if not validated:
        print("schema validation skipped: " + skipped)
        return 77
    return 0
