#!/usr/bin/env python3
"""Checks deploy/velnor-check-job.yaml without a cluster.

The Job is checked against the schema of the batch/v1 Job fields it uses (a subset of the
Kubernetes API) and for the shard arithmetic: an Indexed Job whose SHARDS equals its
completions. With --run VELNOR_CHECK LIST the pod's script runs here for every index over
LIST (absolute paths) and the shards must together hold every line of LIST exactly once.

    check-job.py JOB.yaml [--run VELNOR_CHECK LIST]
"""
import json
import os
import subprocess
import sys
import tempfile

import jsonschema
import yaml

STRING = {"type": "string"}
QUANTITY = {"type": "string", "pattern": r"^[0-9]+(\.[0-9]+)?(m|Ki|Mi|Gi)?$"}
NAME = {"type": "string", "pattern": r"^[a-z0-9]([-a-z0-9]*[a-z0-9])?$", "maxLength": 63}


def strict(properties, required=()):
    return {"type": "object", "properties": properties, "required": list(required),
            "additionalProperties": False}


METADATA = strict({"name": NAME, "labels": {"type": "object",
                                            "additionalProperties": STRING}})
CONTAINER = strict({
    "name": NAME, "image": STRING, "workingDir": STRING,
    "command": {"type": "array", "items": STRING},
    "args": {"type": "array", "items": STRING},
    "env": {"type": "array", "items": strict({"name": STRING, "value": STRING}, ["name"])},
    "resources": strict({"requests": strict({"cpu": QUANTITY, "memory": QUANTITY}),
                         "limits": strict({"cpu": QUANTITY, "memory": QUANTITY})}),
    "volumeMounts": {"type": "array",
                     "items": strict({"name": NAME, "mountPath": STRING}, ["name", "mountPath"])},
}, ["name", "image"])
POD = strict({
    "restartPolicy": {"enum": ["Never", "OnFailure"]},
    "securityContext": strict({"runAsNonRoot": {"type": "boolean"},
                               "runAsUser": {"type": "integer"},
                               "runAsGroup": {"type": "integer"}}),
    "containers": {"type": "array", "minItems": 1, "items": CONTAINER},
    "volumes": {"type": "array", "items": strict({
        "name": NAME,
        "persistentVolumeClaim": strict({"claimName": NAME}, ["claimName"])}, ["name"])},
}, ["containers", "restartPolicy"])
JOB = strict({
    "apiVersion": {"const": "batch/v1"},
    "kind": {"const": "Job"},
    "metadata": METADATA,
    "spec": strict({
        "completionMode": {"enum": ["Indexed", "NonIndexed"]},
        "completions": {"type": "integer", "minimum": 1},
        "parallelism": {"type": "integer", "minimum": 0},
        "backoffLimit": {"type": "integer", "minimum": 0},
        "template": strict({"metadata": METADATA, "spec": POD}, ["spec"]),
    }, ["template"]),
}, ["apiVersion", "kind", "metadata", "spec"])


def main():
    job = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
    jsonschema.validate(job, JOB)
    spec = job["spec"]
    assert spec["completionMode"] == "Indexed", "the Job must be Indexed"
    container = spec["template"]["spec"]["containers"][0]
    env = {e["name"]: e.get("value") for e in container.get("env", [])}
    shards = spec["completions"]
    assert env.get("SHARDS") == str(shards), f"SHARDS must equal completions ({shards})"
    script = container["args"][0]
    assert "JOB_COMPLETION_INDEX" in script, "the script must pick its shard by its index"
    print(f"{sys.argv[1]}: valid Indexed Job, {shards} shards")
    if len(sys.argv) >= 5 and sys.argv[2] == "--run":
        run(script, shards, sys.argv[3], sys.argv[4])


def run(script, shards, program, listing):
    lines = [l for l in open(listing, encoding="utf-8").read().splitlines() if l]
    with tempfile.TemporaryDirectory() as work:
        os.symlink(os.path.abspath(listing), os.path.join(work, "list.txt"))
        os.mkdir(os.path.join(work, "results"))
        local = script.replace("/tmp/shard.txt", os.path.join(work, "shard.txt"))
        seen = []
        for index in range(shards):
            env = dict(os.environ, SHARDS=str(shards), JOB_COMPLETION_INDEX=str(index),
                       PATH=os.path.dirname(os.path.abspath(program)) + ":" + os.environ["PATH"])
            done = subprocess.run(["/bin/sh", "-c", local], cwd=work, env=env)
            assert done.returncode == 0, f"shard {index} failed ({done.returncode})"
            path = os.path.join(work, "results", f"shard-{index}.jsonl")
            files = [json.loads(l)["file"] for l in open(path, encoding="utf-8")] \
                if os.path.exists(path) else []
            assert files == lines[index::shards], f"shard {index} holds the wrong lines"
            seen += files
        assert sorted(seen) == sorted(lines), "the shards do not cover the list"
        print(f"{len(lines)} documents in {shards} shards, each line checked once")


if __name__ == "__main__":
    main()
